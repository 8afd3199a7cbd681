#pragma once
// Shared by the two registry implementations; not for use above the system layer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::reg::detail {

// The error code a test asked Key::set_raw to fail with for this value, if any.
std::optional<std::uint32_t> injected_failure(std::string_view key_path,
                                              std::string_view value_name);

// ASCII case folding, as the names the installer uses are ASCII.
std::string fold(std::string_view s);

}  // namespace vl::reg::detail

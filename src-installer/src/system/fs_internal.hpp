#pragma once
// Shared by the two file-system implementations; not for use above the system layer.

#include <string_view>

#include "result.hpp"

namespace vl::fs::detail {

// The platform's rename of `from` over `to` with its flush (see fs::replace_file).
Result<void> rename_over(std::string_view from, std::string_view to);

}  // namespace vl::fs::detail

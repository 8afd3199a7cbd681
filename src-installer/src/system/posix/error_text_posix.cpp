#include <cerrno>
#include <cstring>

#include "system/error_text.hpp"

namespace vl {

std::string os_error_text(std::uint32_t code) {
  char buf[256];
  // GNU strerror_r returns the text (in buf or a static string).
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  std::string message(text ? text : "Unknown error");
  return message + " (os error " + std::to_string(code) + ")";
}

std::uint32_t last_os_error() { return static_cast<std::uint32_t>(errno); }

// Linux has no message table for HRESULTs: a description or the HRESULT alone.
std::string com_error_text(std::int32_t hr, std::string_view description) {
  if (description.empty()) return hresult_hex(hr);
  return std::string(description) + " (" + hresult_hex(hr) + ")";
}

}  // namespace vl

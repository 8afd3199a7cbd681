#include <windows.h>

#include "system/error_text.hpp"
#include "system/utf.hpp"
#include "white_space.hpp"

namespace vl {
namespace {

// The system table's message for a code, default language, trailing white space removed;
// empty when the system has none.
std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr) return {};
  std::string text = from_wide_lossy(std::wstring_view(buffer, n));
  LocalFree(buffer);
  // Only the end is trimmed: the system's text starts where it starts.
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(t.data() - text.data()) + t.size());
}

}  // namespace

std::string os_error_text(std::uint32_t code) {
  std::string message = system_message(code);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

std::uint32_t last_os_error() { return GetLastError(); }

std::string com_error_text(std::int32_t hr, std::string_view description) {
  std::string desc(description);
  if (desc.empty()) desc = system_message(static_cast<DWORD>(hr));
  if (desc.empty()) return hresult_hex(hr);
  return desc + " (" + hresult_hex(hr) + ")";
}

}  // namespace vl

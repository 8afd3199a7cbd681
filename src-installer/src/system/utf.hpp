#pragma once
// UTF-8 <-> UTF-16 conversion. Installer logic holds text as UTF-8; the Win32 boundary and
// the registry's string values are UTF-16.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vl {

// The error text of a strict conversion that meets an unpaired surrogate.
inline constexpr std::string_view LONE_SURROGATE_ERROR = "invalid utf-16: lone surrogate found";

// UTF-8 to UTF-16. Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

// UTF-16 to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view utf16);

// UTF-16 to UTF-8; an unpaired surrogate fails with LONE_SURROGATE_ERROR.
Result<std::string> utf16_to_utf8_strict(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Little-endian UTF-16 bytes <-> code units (an odd trailing byte is dropped).
std::vector<std::uint8_t> utf16_to_le_bytes(std::u16string_view utf16);
std::u16string utf16_from_le_bytes(const std::uint8_t* data, std::size_t size);

#ifdef _WIN32
// wchar_t is a UTF-16 code unit on Windows.
inline std::wstring to_wide(std::string_view utf8) {
  std::u16string u = utf8_to_utf16(utf8);
  return std::wstring(u.begin(), u.end());
}
inline std::string from_wide_lossy(std::wstring_view wide) {
  return utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}
inline Result<std::string> from_wide_strict(std::wstring_view wide) {
  return utf16_to_utf8_strict(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}
#endif

}  // namespace vl

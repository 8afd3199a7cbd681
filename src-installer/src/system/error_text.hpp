#pragma once
// Error texts of the operating system, in the one form every message of the installer uses:
// OS errors are the system's message followed by " (os error N)"; COM errors are the
// description followed by " (0xXXXXXXXX)".

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// The system's message for `code` (trailing white space removed) + " (os error N)".
// Windows: FormatMessageW from the system table, default language. Linux: strerror.
std::string os_error_text(std::uint32_t code);

// os_error_text of the calling thread's last error (GetLastError on Windows, errno on Linux).
std::string last_os_error_text();

// The calling thread's last error code, as os_error_text takes it.
std::uint32_t last_os_error();

// "description (0xXXXXXXXX)". Without a description the system's message for the HRESULT is
// used; when the system has none either, the HRESULT alone: "0xXXXXXXXX".
std::string com_error_text(std::int32_t hr, std::string_view description = {});

// "0x" and eight upper-case hexadecimal digits.
std::string hresult_hex(std::int32_t hr);

}  // namespace vl

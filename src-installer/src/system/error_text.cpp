// The platform-neutral half of the error texts.

#include "system/error_text.hpp"

#include <cstdio>

namespace vl {

std::string hresult_hex(std::int32_t hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  return buf;
}

std::string last_os_error_text() { return os_error_text(last_os_error()); }

}  // namespace vl

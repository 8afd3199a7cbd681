#include "system/dwm.hpp"

#include <windows.h>
#include <dwmapi.h>

namespace vl::sys {

std::int32_t set_dwm_attribute(void* hwnd, std::uint32_t attribute, std::int32_t value) {
  const DWORD data = static_cast<DWORD>(value);
  return DwmSetWindowAttribute(static_cast<HWND>(hwnd), attribute, &data, sizeof(data));
}

}  // namespace vl::sys

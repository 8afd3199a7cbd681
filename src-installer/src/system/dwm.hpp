#pragma once
// The Desktop Window Manager's window attributes (Windows only; elsewhere every call fails).

#include <cstdint>

namespace vl::sys {

inline constexpr std::uint32_t DWM_WINDOW_CORNER_PREFERENCE = 33;
inline constexpr std::int32_t DWM_CORNER_ROUND = 2;
inline constexpr std::uint32_t DWM_USE_IMMERSIVE_DARK_MODE = 20;

// DwmSetWindowAttribute with a 4-byte value on the HWND; returns its HRESULT.
std::int32_t set_dwm_attribute(void* hwnd, std::uint32_t attribute, std::int32_t value);

}  // namespace vl::sys

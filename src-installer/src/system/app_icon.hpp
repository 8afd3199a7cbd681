#pragma once
// The program's own icon (icon group 32512) at the system's standard icon size, as RGBA.

#include <cstdint>
#include <vector>

#include "result.hpp"

namespace vl {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // red, green, blue, alpha; rows from top to bottom
};

inline constexpr int APP_ICON_RESOURCE = 32512;

// Windows: LoadImageW of the icon resource at GetSystemMetrics(SM_CXICON/SM_CYICON) (32 when
// below 1), its colour bitmap as 32-bit pixels, transparency from the mask when the colour
// bitmap has no alpha. Other platforms: an error (no icon resources).
Result<RgbaImage> load_app_icon(int resource_id = APP_ICON_RESOURCE);

}  // namespace vl

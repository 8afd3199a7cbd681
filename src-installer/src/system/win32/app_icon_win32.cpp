#include <windows.h>

#include "system/app_icon.hpp"
#include "system/error_text.hpp"

namespace vl {

namespace {

bool read_bitmap(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  out.assign(std::size_t(width) * height * 4, 0);
  return GetDIBits(dc, bitmap, 0, UINT(height), out.data(), &info, DIB_RGB_COLORS) != 0;
}

}  // namespace

Result<RgbaImage> load_app_icon(int resource_id) {
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  if (width < 1) width = 32;
  if (height < 1) height = 32;
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                             MAKEINTRESOURCEW(resource_id), IMAGE_ICON, width,
                                             height, LR_DEFAULTCOLOR));
  if (!icon) return Err(last_os_error_text());
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) {
    auto error = last_os_error_text();
    DestroyIcon(icon);
    return Err(error);
  }
  auto release = [&] {
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  };
  if (!info.hbmColor) {
    release();
    return Err("monochrome icons are not supported" + std::string(" (os error ") +
               std::to_string(ERROR_NOT_SUPPORTED) + ")");
  }
  HDC dc = GetDC(nullptr);
  RgbaImage image{std::uint32_t(width), std::uint32_t(height), {}};
  bool ok = read_bitmap(dc, info.hbmColor, width, height, image.rgba);
  if (ok) {
    bool any_alpha = false;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) any_alpha |= image.rgba[i] != 0;
    if (!any_alpha) {
      std::vector<std::uint8_t> mask;
      ok = info.hbmMask && read_bitmap(dc, info.hbmMask, width, height, mask);
      if (ok)
        for (std::size_t i = 0; i < image.rgba.size(); i += 4)
          image.rgba[i + 3] = mask[i] == 0 ? 255 : 0;
    }
  }
  std::string error = ok ? std::string() : last_os_error_text();
  ReleaseDC(nullptr, dc);
  release();
  if (!ok) return Err(error);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  return image;
}

}  // namespace vl

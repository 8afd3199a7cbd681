#pragma once
// The set-up window's look: no default context menu in the web view, a near-black
// background on the window and the web view, and on Windows rounded corners and a dark frame
// from the Desktop Window Manager. Every step is best effort; none stops the next.

#include <cstdint>

namespace vl {

struct Rgba {
  std::uint8_t r, g, b, a;
};

inline constexpr Rgba SETUP_BACKGROUND{10, 10, 11, 255};  // #0A0A0B, opaque

// What the look is applied to: the window as the shell offers it. Each call reports whether
// it succeeded; the look itself ignores the answers except where one step depends on another.
class ThemeTarget {
 public:
  virtual ~ThemeTarget() = default;
  // Has the shell run disable_default_context_menu with the window's native web view.
  virtual void disable_context_menu() = 0;
  virtual bool set_window_background(Rgba colour) = 0;
  virtual bool set_webview_background(Rgba colour) = 0;
  // The window's Win32 handle, or null where it has none.
  virtual void* win32_window() = 0;
  // DwmSetWindowAttribute with a 4-byte value; returns its HRESULT.
  virtual std::int32_t set_dwm_attribute(void* hwnd, std::uint32_t attribute,
                                         std::int32_t value) = 0;
};

// Applies the look. Applying it again gives the same result.
void apply_theme(ThemeTarget& target);

// Switches the native web view's own context menu off (WebView2 controller on Windows,
// WebKitWebView on Linux). Best effort.
void disable_default_context_menu(void* native_webview);

}  // namespace vl

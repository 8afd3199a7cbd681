#include "window_theme.hpp"

#include "system/dwm.hpp"
#include "system/webview2_settings.hpp"

namespace vl {

void apply_theme(ThemeTarget& target) {
  target.disable_context_menu();
  // The web view shows the window's colour where the page draws nothing, so it only gets
  // its own once the window has it.
  if (target.set_window_background(SETUP_BACKGROUND)) {
    (void)target.set_webview_background(SETUP_BACKGROUND);
  }
  if (void* hwnd = target.win32_window(); hwnd != nullptr) {
    (void)target.set_dwm_attribute(hwnd, sys::DWM_WINDOW_CORNER_PREFERENCE, sys::DWM_CORNER_ROUND);
    (void)target.set_dwm_attribute(hwnd, sys::DWM_USE_IMMERSIVE_DARK_MODE, 1);
  }
}

void disable_default_context_menu(void* native_webview) {
  sys::disable_webview_context_menu(native_webview);
}

}  // namespace vl

// Switching off the web view's own context menu through the shell's WebView2 declarations.

#include "system/webview2_settings.hpp"

#include <shell/webview2.hpp>

namespace vl::sys {

void disable_webview_context_menu(void* native_webview) {
  namespace wv = shell::webview2;
  auto* controller = static_cast<wv::Controller*>(native_webview);
  if (controller == nullptr) return;
  wv::CoreWebView2* webview = nullptr;
  if (FAILED(controller->lpVtbl->get_CoreWebView2(controller, &webview)) || webview == nullptr) {
    return;
  }
  wv::Settings* settings = nullptr;
  if (SUCCEEDED(webview->lpVtbl->get_Settings(webview, &settings)) && settings != nullptr) {
    (void)settings->lpVtbl->put_AreDefaultContextMenusEnabled(settings, FALSE);
    settings->lpVtbl->unknown.Release(settings);
  }
  webview->lpVtbl->unknown.Release(webview);
}

}  // namespace vl::sys

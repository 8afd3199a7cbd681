#include "system/webview2_settings.hpp"

#include <webkit2/webkit2.h>

namespace vl::sys {
namespace {

// Handled: WebKitGTK shows no menu of its own.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
  return TRUE;
}

}  // namespace

void disable_webview_context_menu(void* native_webview) {
  if (native_webview == nullptr || !WEBKIT_IS_WEB_VIEW(native_webview)) return;
  // Applied again on every show: one handler at most, however often.
  g_signal_handlers_disconnect_by_func(native_webview, reinterpret_cast<gpointer>(&refuse_context_menu),
                                       nullptr);
  g_signal_connect(native_webview, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
}

}  // namespace vl::sys

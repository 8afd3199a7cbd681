#pragma once
// Switching off the web view's own context menu, given the native web view.
//
// Windows: the WebView2 controller (ICoreWebView2Controller*): its web view's settings get
// AreDefaultContextMenusEnabled = FALSE. Linux: the WebKitWebView*: its "context-menu"
// signal is answered as handled, so no menu opens.

namespace vl::sys {

// Best effort: nothing is reported; a null pointer does nothing.
void disable_webview_context_menu(void* native_webview);

}  // namespace vl::sys

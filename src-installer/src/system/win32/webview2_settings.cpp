// The three WebView2 interfaces this needs, declared by us as plain COM vtables, in the
// order the WebView2 reference gives their methods. Only the slots that are called are
// named; the others are kept as placeholders so that the offsets are right.

#include "system/webview2_settings.hpp"

#include <windows.h>

namespace vl::sys {
namespace {

using Slot = void*;

struct CoreWebView2Settings;
struct CoreWebView2;

struct CoreWebView2SettingsVtbl {
  // IUnknown
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(CoreWebView2Settings*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(CoreWebView2Settings*);
  ULONG(STDMETHODCALLTYPE* Release)(CoreWebView2Settings*);
  // ICoreWebView2Settings: get/put IsScriptEnabled, IsWebMessageEnabled,
  // AreDefaultScriptDialogsEnabled, IsStatusBarEnabled, AreDevToolsEnabled
  Slot before_context_menus[10];
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(CoreWebView2Settings*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(CoreWebView2Settings*, BOOL);
  // AreHostObjectsAllowed, IsZoomControlEnabled, IsBuiltInErrorPageEnabled follow.
};
struct CoreWebView2Settings {
  const CoreWebView2SettingsVtbl* vtbl;
};

struct CoreWebView2Vtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(CoreWebView2*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(CoreWebView2*);
  ULONG(STDMETHODCALLTYPE* Release)(CoreWebView2*);
  // ICoreWebView2: get_Settings is its first method.
  HRESULT(STDMETHODCALLTYPE* get_Settings)(CoreWebView2*, CoreWebView2Settings**);
};
struct CoreWebView2 {
  const CoreWebView2Vtbl* vtbl;
};

struct CoreWebView2Controller;
struct CoreWebView2ControllerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(CoreWebView2Controller*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(CoreWebView2Controller*);
  ULONG(STDMETHODCALLTYPE* Release)(CoreWebView2Controller*);
  // ICoreWebView2Controller: get/put IsVisible, get/put Bounds, get/put ZoomFactor,
  // add/remove ZoomFactorChanged, SetBoundsAndZoomFactor, MoveFocus,
  // add/remove MoveFocusRequested, add/remove GotFocus, add/remove LostFocus,
  // add/remove AcceleratorKeyPressed, get/put ParentWindow,
  // NotifyParentWindowPositionChanged, Close
  Slot before_core_webview[22];
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(CoreWebView2Controller*, CoreWebView2**);
};
struct CoreWebView2Controller {
  const CoreWebView2ControllerVtbl* vtbl;
};

static_assert(offsetof(CoreWebView2SettingsVtbl, put_AreDefaultContextMenusEnabled) ==
              14 * sizeof(void*));
static_assert(offsetof(CoreWebView2Vtbl, get_Settings) == 3 * sizeof(void*));
static_assert(offsetof(CoreWebView2ControllerVtbl, get_CoreWebView2) == 25 * sizeof(void*));

}  // namespace

void disable_webview_context_menu(void* native_webview) {
  auto* controller = static_cast<CoreWebView2Controller*>(native_webview);
  if (controller == nullptr) return;
  CoreWebView2* webview = nullptr;
  if (FAILED(controller->vtbl->get_CoreWebView2(controller, &webview)) || webview == nullptr) {
    return;
  }
  CoreWebView2Settings* settings = nullptr;
  if (SUCCEEDED(webview->vtbl->get_Settings(webview, &settings)) && settings != nullptr) {
    (void)settings->vtbl->put_AreDefaultContextMenusEnabled(settings, FALSE);
    settings->vtbl->Release(settings);
  }
  webview->vtbl->Release(webview);
}

}  // namespace vl::sys

/*
 * Tests that apply_theme drives a ThemeTarget through a fixed run of steps (turn off the context
 * menu, set the window and web view backgrounds, then set two DWM attributes) and which steps drop
 * out when one fails. RecordingWindow logs each call as a string and answers with results set per
 * test, so each test compares that log with an expected list. On Windows, hand-built COM vtables
 * check that sys::disable_webview_context_menu walks from the controller to the web view to the
 * settings. They also check that it sets the context-menu flag to FALSE, skips later steps after a
 * failed fetch, and gives back every reference it took.
 */
#include "window_theme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// A window whose steps succeed or fail as set, recording what was asked of it.
class RecordingWindow : public ThemeTarget {
 public:
  bool window_background_ok = true;
  bool webview_background_ok = true;
  bool has_hwnd = true;
  std::int32_t corner_result = 0;  // S_OK
  std::int32_t dark_result = 0;
  std::vector<std::string> calls;

  void disable_context_menu() override { calls.push_back("context-menu off"); }
  bool set_window_background(Rgba c) override {
    calls.push_back("window bg " + colour(c));
    return window_background_ok;
  }
  bool set_webview_background(Rgba c) override {
    calls.push_back("webview bg " + colour(c));
    return webview_background_ok;
  }
  // The address of the private hwnd_ serves as the handle, so set_dwm_attribute can check that the
  // same handle is passed back; with has_hwnd false the window reports none.
  void* win32_window() override { return has_hwnd ? &hwnd_ : nullptr; }
  std::int32_t set_dwm_attribute(void* hwnd, std::uint32_t attribute, std::int32_t value) override {
    EXPECT_EQ(hwnd, &hwnd_);
    calls.push_back("dwm " + std::to_string(attribute) + "=" + std::to_string(value));
    // Attribute 33 answers with corner_result and every other attribute with dark_result, so the
    // two can be made to fail separately.
    return attribute == 33 ? corner_result : dark_result;
  }

 private:
  static std::string colour(Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
  }
  int hwnd_ = 0;
};

// The log when nothing fails; the table below shows that failures of the web view background or of
// either attribute still leave this exact log.
const std::vector<std::string> FULL_LOOK = {"context-menu off", "window bg 10,10,11,255",
                                            "webview bg 10,10,11,255", "dwm 33=2", "dwm 20=1"};

// Running apply_theme twice on one window checks that the first pass leaves nothing that changes
// the second.
TEST(WindowTheme, AppliesEveryStepInOrderAndTheSameAgain) {
  RecordingWindow w;
  apply_theme(w);
  EXPECT_EQ(w.calls, FULL_LOOK);
  w.calls.clear();
  apply_theme(w);
  EXPECT_EQ(w.calls, FULL_LOOK);
}

struct FailureCase {
  const char* name;
  // Changes the fresh window before apply_theme runs.
  void (*fail)(RecordingWindow&);
  std::vector<std::string> expected;
};

class WindowThemeFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WindowThemeFailures, AFailedStepStopsOnlyWhatDependsOnIt) {
  RecordingWindow w;
  GetParam().fail(w);
  apply_theme(w);
  EXPECT_EQ(w.calls, GetParam().expected);
}

// The expected logs show that a refused window background drops only the web view background,
// while the DWM calls still run. A missing Win32 window drops both DWM calls, and the other
// failures change nothing that is called.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowThemeFailures,
    ::testing::Values(
        FailureCase{"WindowBackgroundFails", [](RecordingWindow& w) { w.window_background_ok = false; },
                    {"context-menu off", "window bg 10,10,11,255", "dwm 33=2", "dwm 20=1"}},
        FailureCase{"WebViewBackgroundFails",
                    [](RecordingWindow& w) { w.webview_background_ok = false; }, FULL_LOOK},
        FailureCase{"CornerPreferenceFails",
                    [](RecordingWindow& w) { w.corner_result = static_cast<std::int32_t>(0x80070057); },
                    FULL_LOOK},
        FailureCase{"BothAttributesFail",
                    [](RecordingWindow& w) {
                      w.corner_result = static_cast<std::int32_t>(0x80004001);
                      w.dark_result = static_cast<std::int32_t>(0x80004001);
                    },
                    FULL_LOOK},
        FailureCase{"NoWin32Window", [](RecordingWindow& w) { w.has_hwnd = false; },
                    {"context-menu off", "window bg 10,10,11,255", "webview bg 10,10,11,255"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl

#ifdef _WIN32
#include <windows.h>

#include "system/webview2_settings.hpp"

namespace vl {
namespace {

// Stand-ins for the WebView2 controller, web view and settings objects, laid out as the
// WebView2 reference numbers their methods: get_CoreWebView2 is the controller's 26th slot
// (index 25), get_Settings the web view's 4th (index 3), put_AreDefaultContextMenusEnabled
// the settings' 15th (index 14). Every other slot is a trap.
struct FakeCom {
  // The vtable pointer comes first so the object has the layout a COM caller expects.
  void** vtbl;
  long refs = 1;
  HRESULT result = S_OK;  // what the one method answers
  // The object that hand_out_next gives to its caller.
  FakeCom* next = nullptr;
  int calls = 0;
  // Starts at -1, which is neither TRUE nor FALSE, so a test can tell whether put_value stored
  // anything.
  BOOL value = -1;
};

void trap() { ADD_FAILURE() << "a slot other than the documented one was called"; }
ULONG STDMETHODCALLTYPE add_ref(FakeCom* self) { return ++self->refs; }
ULONG STDMETHODCALLTYPE release(FakeCom* self) { return --self->refs; }
// On a failing result it returns early, leaving *out unset and taking no reference.
HRESULT STDMETHODCALLTYPE hand_out_next(FakeCom* self, FakeCom** out) {
  ++self->calls;
  if (FAILED(self->result)) return self->result;
  ++self->next->refs;  // an object handed out carries a reference for the caller
  *out = self->next;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE put_value(FakeCom* self, BOOL value) {
  ++self->calls;
  self->value = value;
  return self->result;
}

// Every slot starts as trap; slots 1 and 2 become AddRef and Release, and slot 0 stays a trap, so
// any QueryInterface call fails the test. For example, vtable(26, 25, m) gives 26 entries with m
// at index 25.
std::vector<void*> vtable(std::size_t slots, std::size_t method_slot, void* method) {
  std::vector<void*> v(slots, reinterpret_cast<void*>(&trap));
  v[1] = reinterpret_cast<void*>(&add_ref);
  v[2] = reinterpret_cast<void*>(&release);
  v[method_slot] = method;
  return v;
}

struct ComCase {
  const char* name;
  HRESULT controller, webview, settings;
  int settings_calls;  // put_AreDefaultContextMenusEnabled made
};

class DisableContextMenuOnWebView2 : public ::testing::TestWithParam<ComCase> {};

TEST_P(DisableContextMenuOnWebView2, SetsFalseSkipsAfterAFailureAndReleasesAll) {
  // These vectors must outlive the FakeCom objects, whose vtbl points into their storage.
  auto controller_v = vtable(26, 25, reinterpret_cast<void*>(&hand_out_next));
  auto webview_v = vtable(4, 3, reinterpret_cast<void*>(&hand_out_next));
  auto settings_v = vtable(18, 14, reinterpret_cast<void*>(&put_value));
  FakeCom settings{settings_v.data()};
  FakeCom webview{webview_v.data()};
  FakeCom controller{controller_v.data()};
  controller.next = &webview;
  webview.next = &settings;
  controller.result = GetParam().controller;
  webview.result = GetParam().webview;
  settings.result = GetParam().settings;

  sys::disable_webview_context_menu(&controller);

  EXPECT_EQ(settings.calls, GetParam().settings_calls);
  if (settings.calls > 0) {
    EXPECT_EQ(settings.value, FALSE);
  }
  // Every reference handed out was given back.
  EXPECT_EQ(controller.refs, 1);
  EXPECT_EQ(webview.refs, 1);
  EXPECT_EQ(settings.refs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisableContextMenuOnWebView2,
    ::testing::Values(ComCase{"AllSucceed", S_OK, S_OK, S_OK, 1},
                      ComCase{"SettingRefused", S_OK, S_OK, E_FAIL, 1},
                      ComCase{"NoSettings", S_OK, E_NOINTERFACE, S_OK, 0},
                      ComCase{"NoWebView", E_FAIL, S_OK, S_OK, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
#endif

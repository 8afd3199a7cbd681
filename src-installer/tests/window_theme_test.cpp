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
  void* win32_window() override { return has_hwnd ? &hwnd_ : nullptr; }
  std::int32_t set_dwm_attribute(void* hwnd, std::uint32_t attribute, std::int32_t value) override {
    EXPECT_EQ(hwnd, &hwnd_);
    calls.push_back("dwm " + std::to_string(attribute) + "=" + std::to_string(value));
    return attribute == 33 ? corner_result : dark_result;
  }

 private:
  static std::string colour(Rgba c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
  }
  int hwnd_ = 0;
};

const std::vector<std::string> FULL_LOOK = {"context-menu off", "window bg 10,10,11,255",
                                            "webview bg 10,10,11,255", "dwm 33=2", "dwm 20=1"};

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

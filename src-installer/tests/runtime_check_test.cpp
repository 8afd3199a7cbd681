#include "runtime_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_lookup.hpp"
#include "system/registry.hpp"

namespace vl {
namespace {

// A person at the message box, answering as told; what was shown and opened is kept.
struct FakeUser {
  static inline bool answer_yes = false;
  static inline std::vector<std::pair<std::string, std::string>> boxes;
  static inline std::vector<std::string> opened;

  static void reset(bool yes) {
    answer_yes = yes;
    boxes.clear();
    opened.clear();
  }
  static bool ask(std::string_view caption, std::string_view text) {
    boxes.emplace_back(caption, text);
    return answer_yes;
  }
  static void open(std::string_view address) { opened.emplace_back(address); }
  static RuntimeOffer offer() { return RuntimeOffer{&FakeUser::ask, &FakeUser::open}; }
};

bool engine_there() { return true; }
bool engine_missing() { return false; }

TEST(RuntimeCheck, MissingEngineIsOfferedAndTheProgramEndsWhateverTheAnswer) {
  const std::string text =
      "当前系统缺少 Microsoft Edge WebView2 运行时，Vorlane 无法渲染界面。\n\n"
      "是否立即打开官方下载页面？安装 WebView2 后重新运行本程序即可。";

  FakeUser::reset(true);
  EXPECT_FALSE(check_web_runtime(&engine_missing, FakeUser::offer()));
  ASSERT_EQ(FakeUser::boxes.size(), 1u);
  EXPECT_EQ(FakeUser::boxes[0].first, "Vorlane 安装程序");
  EXPECT_EQ(FakeUser::boxes[0].second, text);
  ASSERT_EQ(FakeUser::opened.size(), 1u);
  EXPECT_EQ(FakeUser::opened[0], "https://developer.microsoft.com/microsoft-edge/webview2/");

  FakeUser::reset(false);
  EXPECT_FALSE(check_web_runtime(&engine_missing, FakeUser::offer()));
  EXPECT_EQ(FakeUser::boxes.size(), 1u);
  EXPECT_TRUE(FakeUser::opened.empty()) << "No opened the page";

  FakeUser::reset(true);
  EXPECT_TRUE(check_web_runtime(&engine_there, FakeUser::offer()));
  EXPECT_TRUE(FakeUser::boxes.empty());
  EXPECT_TRUE(FakeUser::opened.empty());
}

// The check over the runtime's real registry places (wine's registry in the windows build,
// the stand-in store in the linux build).
class RuntimeCheckRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& place : WEBVIEW2_RUNTIME_PLACES) {
      if (reg::Key::open(place.hive, place.key, reg::KEY_READ_ACCESS)) {
        GTEST_SKIP() << "a WebView2 runtime is registered on this machine; its keys are left alone";
      }
    }
    touched_ = true;
  }
  void TearDown() override {
    if (!touched_) return;
    for (const auto& place : WEBVIEW2_RUNTIME_PLACES) (void)reg::delete_tree(place.hive, place.key);
  }
  static void set_pv(const RuntimePlace& place, std::string_view version) {
    auto key = reg::Key::create(place.hive, place.key);
    ASSERT_TRUE(key) << key.error();
    auto set = key.value().set_string("pv", version);
    ASSERT_TRUE(set) << set.error();
  }
  bool touched_ = false;
};

TEST_F(RuntimeCheckRegistry, BoxOnlyWhenNoPlaceHoldsAVersion) {
  FakeUser::reset(false);
  EXPECT_FALSE(check_web_runtime(&webview2_runtime_registered, FakeUser::offer()));
  EXPECT_EQ(FakeUser::boxes.size(), 1u) << "no registration: the box is shown";

  // Keys without a usable version count as absent.
  set_pv(WEBVIEW2_RUNTIME_PLACES[0], " 0.0.0.0 ");
  set_pv(WEBVIEW2_RUNTIME_PLACES[1], "");
  FakeUser::reset(true);
  EXPECT_FALSE(check_web_runtime(&webview2_runtime_registered, FakeUser::offer()));
  EXPECT_EQ(FakeUser::boxes.size(), 1u);
  EXPECT_EQ(FakeUser::opened.size(), 1u);

  // A version in the current user's place: silent.
  set_pv(WEBVIEW2_RUNTIME_PLACES[2], "120.0.2210.91");
  FakeUser::reset(true);
  EXPECT_TRUE(check_web_runtime(&webview2_runtime_registered, FakeUser::offer()));
  EXPECT_TRUE(FakeUser::boxes.empty());
  EXPECT_TRUE(FakeUser::opened.empty());
}

}  // namespace
}  // namespace vl

#ifdef _WIN32
#include "helpers/win_dialog_answerer.hpp"
#include "system/dialogs.hpp"
#include "system/utf.hpp"

namespace vl {
namespace {

// The real message box, answered by a helper thread.
TEST(RuntimeMessageBox, ShowsTheTextAndReportsTheAnswer) {
  if (!testing_support::can_show_windows()) GTEST_SKIP() << "no display for wine's windows";
  const std::wstring caption = to_wide(RUNTIME_MISSING_CAPTION);
  {
    testing_support::DialogAnswerer person(caption, IDYES);
    EXPECT_TRUE(sys::ask_yes_no(RUNTIME_MISSING_CAPTION, RUNTIME_MISSING_TEXT));
    person.wait();
    ASSERT_TRUE(person.found());
    // The box shows the text with its line breaks (as CR LF or LF, as the system draws it).
    std::wstring shown = person.message();
    std::wstring without_cr;
    for (wchar_t c : shown) if (c != L'\r') without_cr.push_back(c);
    EXPECT_EQ(from_wide_lossy(without_cr), RUNTIME_MISSING_TEXT);
    EXPECT_EQ(person.owner(), nullptr) << "the box has no owner window";
  }
  {
    testing_support::DialogAnswerer person(caption, IDNO);
    EXPECT_FALSE(sys::ask_yes_no(RUNTIME_MISSING_CAPTION, RUNTIME_MISSING_TEXT));
    person.wait();
    EXPECT_TRUE(person.found());
  }
}

}  // namespace
}  // namespace vl
#endif

#ifndef _WIN32
#include "system/web_engine.hpp"

namespace vl {
namespace {

// This build links WebKitGTK, so its helper programs are found beside the loaded library.
TEST(WebEngine, TheLinkedWebKitGtkIsFoundInstalled) { EXPECT_TRUE(sys::web_engine_installed()); }

}  // namespace
}  // namespace vl
#endif

// The window commands in a real window: each case runs the ui_driver program on the display
// (Xvfb under scripts/test) and checks what it reports, its exit code, and what it started.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_display.hpp"

namespace {

namespace stdfs = std::filesystem;
using vl::gui_test::spawn;

struct DriverRun {
  int exit_code = -1;
  std::map<std::string, std::string> seen;  // key=value lines
  std::vector<std::string> lines;
};

// Runs the driver with a time limit; a driver that hangs is killed and counts as failed.
DriverRun run_driver(std::vector<std::string> args) {
  args.insert(args.begin(), VL_UI_DRIVER_PATH);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = spawn(args, fds[1]);
  close(fds[1]);
  DriverRun run;
  if (pid < 0) {
    close(fds[0]);
    return run;
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buf[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    run.lines.push_back(line);
    const auto eq = line.find('=');
    if (eq != std::string::npos) run.seen[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return run;
}

// What the driver reported for `key`, or "<missing>".
std::string get(const DriverRun& r, const std::string& key) {
  auto it = r.seen.find(key);
  return it == r.seen.end() ? "<missing>" : it->second;
}

std::string dump(const DriverRun& r) {
  std::string s = "exit " + std::to_string(r.exit_code) + "\n";
  for (const auto& l : r.lines) s += l + "\n";
  return s;
}

// Every case runs on a display of the suite's own (a private Xvfb when one can be started),
// so that windows of other test programs never take the focus or get managed by the window
// manager that one case starts.
class WindowCommandsGui : public vl::gui_test::OwnDisplayTest {
 protected:
  void SetUp() override {
    OwnDisplayTest::SetUp();
    if (IsSkipped()) return;
    // GTK's dialogs keep their settings in memory: no desktop settings service is needed.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    shots_ = stdfs::path(VL_GUI_SHOT_DIR);
    stdfs::create_directories(shots_);
    tmp_ = stdfs::temp_directory_path() / ("vl-ui-gui-" + std::to_string(getpid()));
    stdfs::remove_all(tmp_);
    stdfs::create_directories(tmp_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!tmp_.empty()) stdfs::remove_all(tmp_, ec);
  }
  stdfs::path shots_, tmp_;
};

TEST_F(WindowCommandsGui, ShowMakesTheHiddenWindowVisibleFocusedAndDark) {
  const std::string shot = (shots_ / "window-shown.png").string();
  const auto run = run_driver({"show", shot});
  ASSERT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(get(run, "hidden-at-start"), "true") << dump(run);
  EXPECT_EQ(get(run, "visible"), "true");
  EXPECT_EQ(get(run, "viewable"), "true");
  EXPECT_EQ(get(run, "focused"), "true");
  // Where the page draws nothing, the web view's background shows: #0A0A0B; the page's own
  // box is drawn over it.
  EXPECT_EQ(get(run, "page-pixel"), "#4F46E5") << shot;
  EXPECT_EQ(get(run, "background-pixel"), "#0A0A0B") << shot;
  EXPECT_EQ(get(run, "window-background"), "#0A0A0BFF");
}

// The look does not depend on how the user's language writes numbers: GTK takes the locale
// from the environment, and one that writes decimals with a comma must not spoil the colour.
TEST_F(WindowCommandsGui, TheLookIsTheSameWhereDecimalsAreWrittenWithAComma) {
  const stdfs::path locales = tmp_ / "locales";
  stdfs::create_directories(locales);
  const std::string make = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() +
                           "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 || !stdfs::exists(locales / "de_DE.UTF-8")) {
    GTEST_SKIP() << "no locale de_DE could be made here (localedef and Debian's locales)";
  }
  setenv("LOCPATH", locales.c_str(), 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const std::string shot = (shots_ / "window-shown-de.png").string();
  const auto run = run_driver({"show", shot});
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  ASSERT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(get(run, "window-background"), "#0A0A0BFF") << dump(run);
  EXPECT_EQ(get(run, "background-pixel"), "#0A0A0B") << shot;
}

TEST_F(WindowCommandsGui, MinimizeIconifiesTheWindow) {
  // Iconifying is the window manager's work: run a small one for this case.
  const pid_t wm = spawn({"openbox", "--sm-disable"}, -1);
  if (wm < 0) GTEST_SKIP() << "no window manager (openbox) to iconify windows";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const auto run = run_driver({"minimize"});
  kill(wm, SIGTERM);
  waitpid(wm, nullptr, 0);
  ASSERT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(get(run, "iconified"), "true") << dump(run);
}

TEST_F(WindowCommandsGui, CloseEndsTheProgramWithZero) {
  const auto run = run_driver({"close"});
  EXPECT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(run.lines.back(), "closing") << dump(run);
}

TEST_F(WindowCommandsGui, LaunchStartsTheAppAndEndsTheInstallerWithZero) {
  const stdfs::path dir = tmp_ / "Vorlane App";
  stdfs::create_directories(dir);
  stdfs::copy_file(VL_LAUNCH_PROBE_PATH, dir / "vorlane.exe");
  const stdfs::path record = tmp_ / "record.txt";
  setenv("VL_LAUNCH_PROBE_OUT", record.c_str(), 1);

  const auto run = run_driver({"launch", "  " + dir.string() + " "});
  unsetenv("VL_LAUNCH_PROBE_OUT");
  EXPECT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(run.seen.count("launch"), 1u) << dump(run);

  for (int i = 0; i < 100 && !stdfs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(record);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("cwd=" + dir.string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("arg=" + (dir / "vorlane.exe").string() + "\nend\n"), std::string::npos)
      << "started with arguments: " << text;
}

TEST_F(WindowCommandsGui, FailedLaunchKeepsTheWindowOpenWithTheError) {
  const auto run = run_driver({"launch", tmp_.string()});
  EXPECT_EQ(run.exit_code, 7) << dump(run);
  EXPECT_EQ(get(run, "launch-error"), "启动 Vorlane 失败: No such file or directory (os error 2)");
  EXPECT_EQ(get(run, "visible"), "true");
}

TEST_F(WindowCommandsGui, FolderDialogCancelAnswersNull) {
  // The proposed folder does not exist yet: the dialog opens in its parent.
  const std::string shot = (shots_ / "folder-dialog.png").string();
  const auto run = run_driver({"pick", " " + (tmp_ / "Vorlane").string(), "cancel", shot});
  ASSERT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(get(run, "dialog"), "shown");
  EXPECT_EQ(get(run, "dialog-title"), "选择 Vorlane 安装位置");
  EXPECT_EQ(get(run, "dialog-owner"), "true");
  EXPECT_EQ(get(run, "dialog-modal"), "true");
  EXPECT_EQ(get(run, "dialog-start"), tmp_.string());
  EXPECT_EQ(get(run, "answer-ok"), "true");
  EXPECT_EQ(get(run, "answer"), "null");
}

TEST_F(WindowCommandsGui, FolderDialogChoiceComesBackNormalised) {
  const stdfs::path apps = tmp_ / "Apps";
  const stdfs::path named = tmp_ / "VORLANE";
  stdfs::create_directories(apps);
  stdfs::create_directories(named);
  const std::string shot = (shots_ / "folder-dialog-choose.png").string();

  auto run = run_driver({"pick", apps.string(), "choose:" + apps.string(), shot});
  ASSERT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(get(run, "dialog-start"), apps.string());
  EXPECT_EQ(get(run, "answer-ok"), "true");
  EXPECT_EQ(get(run, "answer"), "\"" + (apps / "Vorlane").string() + "\"");

  run = run_driver({"pick", "\"" + apps.string() + "\"", "choose:" + named.string(), shot});
  ASSERT_EQ(run.exit_code, 0) << dump(run);
  EXPECT_EQ(get(run, "answer"), "\"" + named.string() + "\"");
}

TEST_F(WindowCommandsGui, RuntimeBoxShowsTheTextAndReportsTheAnswer) {
  const std::string shot = (shots_ / "runtime-box.png").string();
  for (const char* answer : {"yes", "no"}) {
    const auto run = run_driver({"runtime-box", answer, shot});
    ASSERT_EQ(run.exit_code, 0) << dump(run);
    EXPECT_EQ(get(run, "box-title"), "Vorlane 安装程序");
    EXPECT_EQ(get(run, "box-text"),
              "当前系统缺少 Microsoft Edge WebView2 运行时，Vorlane 无法渲染界面。||"
              "是否立即打开官方下载页面？安装 WebView2 后重新运行本程序即可。");
    EXPECT_EQ(get(run, "box-modal"), "true");
    EXPECT_EQ(get(run, "box-answer"), answer);
  }
}

TEST_F(WindowCommandsGui, RightClickInThePageOpensNoMenuOnceTheLookIsApplied) {
  // Without the look WebKitGTK opens its own menu: the check below can see one.
  const auto plain = run_driver({"context-menu", "plain"});
  ASSERT_EQ(plain.exit_code, 0) << dump(plain);
  ASSERT_NE(get(plain, "popups"), "0") << "a right click opened no menu even without the look";

  const auto themed = run_driver({"context-menu", "look"});
  ASSERT_EQ(themed.exit_code, 0) << dump(themed);
  EXPECT_EQ(get(themed, "popups"), "0");
}

}  // namespace

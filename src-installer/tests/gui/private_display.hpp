#pragma once
// For GUI test programs: starting helper programs, and a display of the suite's own (a private
// Xvfb when one can be started, else the DISPLAY given), so that windows of other test programs
// never take the focus or overlap the windows a test looks at.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vl::gui_test {

// Starts `args` (found on PATH) with this process's environment; its standard output goes
// to `stdout_fd` when that is not negative. Returns the process id, or -1.
inline pid_t spawn(const std::vector<std::string>& args, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class PrivateDisplay {
 public:
  // The display's name (":N"), or empty when there is none at all.
  const std::string& start() {
    for (int n = 200 + getpid() % 400, tries = 0; tries < 20; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket)) continue;
      const std::string name = ":" + std::to_string(n);
      xvfb_ = spawn({"Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, -1);
      if (xvfb_ < 0) break;
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (std::filesystem::exists(socket)) {
        name_ = name;
        return name_;
      }
      stop();
    }
    // No private display: the one given, if any.
    const char* given = std::getenv("DISPLAY");
    if (given != nullptr) name_ = given;
    return name_;
  }
  void stop() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
      xvfb_ = -1;
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t xvfb_ = -1;
  std::string name_;
};

// A suite whose cases run on a display of its own; a case is skipped when there is none.
class OwnDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = server_.start(); }
  static void TearDownTestSuite() { server_.stop(); }
  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "no display";
    setenv("DISPLAY", display_.c_str(), 1);
  }

 private:
  static inline PrivateDisplay server_;
  static inline std::string display_;
};

}  // namespace vl::gui_test

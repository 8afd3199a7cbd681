// Stopping running copies: the image name rule, and real processes of the stand-in program
// started under different names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "job_test_support.hpp"
#include "system/process.hpp"

namespace vl {
namespace {

TEST(AppImageName, OnlyTheExactNameMatchesWithAsciiCaseFolded) {
  struct Case {
    std::string name;
    bool matches;
  } cases[] = {
      {"vorlane.exe", true},
      {"VORLANE.EXE", true},
      {"Vorlane.Exe", true},
      {"vorlane.exe.old", false},
      {"vorlane1.exe", false},
      {"vorlan1e.exe", false},
      {"vorlane", false},
      {"vorlane.ex", false},
      {" vorlane.exe", false},
      {"vorlane.exe ", false},
      {"", false},
      {"\xd0\xb2orlane.exe", false},         // Cyrillic "в" in place of "v"
      {"vorlan\xc3\xa9.exe", false},          // "é"
      {"vorlane\xef\xbc\x8e" "exe", false},   // full-width full stop
      {"VORLANE\xe2\x80\xa4" "EXE", false},   // one-dot leader
      {"\xef\xbd\x96orlane.exe", false},      // full-width "v": no case mapping beyond ASCII
      {std::string("vorlane.exe\0", 12), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_app_image_name(c.name), c.matches) << c.name;
}

class RunningCopies : public ::testing::Test {
 protected:
  // Copies the stand-in program into a folder of its own under the given file name and
  // starts it.
  ChildProcess start_as(const std::string& name) {
    std::string folder = dir_ / ("p" + std::to_string(started_++));
    std::filesystem::create_directories(folder);
    std::string program = path::join(folder, name);
    std::filesystem::copy_file(VL_STANDIN_SMALL, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    Result<ChildProcess> child = ChildProcess::start(program);
    EXPECT_TRUE(child) << child.error();
    return std::move(child).value();
  }

  static bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  jobs_test::TempDir dir_{"proc"};
  int started_ = 0;
};

TEST_F(RunningCopies, EveryCopyIsEndedAndOtherNamesAreLeftAlone) {
  ChildProcess first = start_as("vorlane.exe");
  ChildProcess second = start_as("vorlane.exe");
  ChildProcess capitals = start_as("VORLANE.EXE");
  std::vector<std::pair<std::string, ChildProcess>> others;
  for (const char* name : {"vorlane.exe.old", "vorla1ne.exe", "vorlane", "vorlane.exe.tmp"})
    others.emplace_back(name, start_as(name));
  // Give the programs a moment to be listed under their names.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  StopReport report = stop_running_copies();

  for (ChildProcess* copy : {&first, &second, &capitals}) {
    EXPECT_TRUE(contains(report.matched, copy->id()));
    EXPECT_TRUE(copy->wait(2000)) << "a running copy survived";
#ifdef _WIN32
    EXPECT_EQ(copy->exit_code(), 0);
#endif
  }
  EXPECT_EQ(report.ended, report.matched.size());
  EXPECT_TRUE(report.paused);
  for (auto& [name, other] : others) {
    EXPECT_FALSE(contains(report.matched, other.id())) << name;
    EXPECT_FALSE(other.wait(0)) << name << " was ended";
  }
}

TEST_F(RunningCopies, NoPauseWhenNothingMatched) {
  ChildProcess other = start_as("vorlane.exe.old");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  StopReport report = stop_running_copies();
  EXPECT_TRUE(report.matched.empty());
  EXPECT_EQ(report.ended, 0u);
  EXPECT_FALSE(report.paused);
  EXPECT_FALSE(other.wait(0));
}

TEST_F(RunningCopies, TheCallingProcessIsNeverEnded) {
  // The test program itself runs on; a copy started by it is ended.
  ChildProcess copy = start_as("vorlane.exe");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  terminate_running_app();
  EXPECT_TRUE(copy.wait(2000));
  EXPECT_FALSE(contains(stop_running_copies().matched, fs::current_process_id()));
}

}  // namespace
}  // namespace vl

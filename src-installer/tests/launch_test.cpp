#include "launch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "install_job.hpp"
#include "job_test_support.hpp"
#include "system/error_text.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace vl {
namespace {

namespace stdfs = std::filesystem;

// The probe program as this build's file system names it (under wine the build tree is
// reached through the Z: drive).
stdfs::path probe_program() {
  std::string p = VL_LAUNCH_PROBE_PATH;
#ifdef _WIN32
  if (!p.empty() && p[0] == '/') {
    for (char& c : p) c = c == '/' ? '\\' : c;
    p = "Z:" + p;
  }
#endif
  return stdfs::path(p);
}

void set_probe_output(const std::string& file) {
#ifdef _WIN32
  SetEnvironmentVariableA("VL_LAUNCH_PROBE_OUT", file.c_str());
#else
  setenv("VL_LAUNCH_PROBE_OUT", file.c_str(), 1);
#endif
}

struct ProbeRecord {
  std::string cwd, cmdline, exe, standard_output;
  std::vector<std::string> args;
};

// Waits for the started probe to write its record (a few seconds at most).
std::optional<ProbeRecord> wait_for_record(const stdfs::path& file) {
  for (int i = 0; i < 200 && !stdfs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(file);
  if (!in) return std::nullopt;
  ProbeRecord r;
  std::string line;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line.rfind("cwd=", 0) == 0) r.cwd = line.substr(4);
    if (line.rfind("cmdline=", 0) == 0) r.cmdline = line.substr(8);
    if (line.rfind("exe=", 0) == 0) r.exe = line.substr(4);
    if (line.rfind("stdout=", 0) == 0) r.standard_output = line.substr(7);
    if (line.rfind("arg=", 0) == 0) r.args.push_back(line.substr(4));
    if (line == "end") ended = true;
  }
  if (!ended) return std::nullopt;
  return r;
}

// Whether this process has a standard output, as the probe tells it of itself.
std::string own_standard_output() {
#ifdef _WIN32
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN ? "open"
                                                                                         : "none";
#else
  return fcntl(STDOUT_FILENO, F_GETFD) != -1 ? "open" : "none";
#endif
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = stdfs::temp_directory_path() /
            ("vl-launch-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    stdfs::remove_all(root_);
    // A blank in the folder name: the program must still be the one in this folder.
    app_dir_ = root_ / "My Apps" / "Vorlane";
    stdfs::create_directories(app_dir_);
    stdfs::copy_file(probe_program(), app_dir_ / "vorlane.exe");
    record_ = root_ / "record.txt";
    set_probe_output(record_.string());
  }
  void TearDown() override {
    std::error_code ec;
    stdfs::remove_all(root_, ec);
  }

  stdfs::path root_, app_dir_, record_;
};

TEST_F(LaunchTest, StartsTheProgramInItsOwnFolderWithoutArguments) {
  // Blanks of several kinds around the folder are trimmed.
  const std::string typed = " \t" + app_dir_.string() + "\xE3\x80\x80 ";
  const std::string program = installed_app_path(typed);
  EXPECT_EQ(program, (app_dir_ / "vorlane.exe").string());

  ASSERT_TRUE(launch_installed_app(program)) << "start failed";
  const auto rec = wait_for_record(record_);
  ASSERT_TRUE(rec.has_value()) << "the program did not run";

  EXPECT_EQ(lower(stdfs::path(rec->cwd).string()), lower(app_dir_.string()));
  EXPECT_EQ(lower(rec->exe), lower(program));
  ASSERT_EQ(rec->args.size(), 1u) << "arguments were passed";
  // The installer's standard handles are handed on.
  EXPECT_EQ(rec->standard_output, own_standard_output());
#ifdef _WIN32
  // Only the quoted program path: nothing the program could read as an argument.
  EXPECT_EQ(rec->cmdline, "\"" + program + "\"");
#else
  EXPECT_EQ(rec->args[0], program);
#endif
}

// A folder typed in quotes is cleaned by the install; the launch that follows cleans it the
// same way and starts the program the install wrote.
TEST_F(LaunchTest, StartsTheProgramInstalledIntoAQuotedFolder) {
  const stdfs::path dir = root_ / "Quoted Place" / "Vorlane";
  const std::string typed = " \"" + dir.string() + "\"\t";
  EXPECT_EQ(installed_app_path(typed), (dir / "vorlane.exe").string());

  jobs_test::EnvOverride env;
  env.set("LOCALAPPDATA", (root_ / "Local").string());
  env.set("APPDATA", (root_ / "Roaming").string());
  jobs_test::KnownFolderOverride folders;
  folders.point((root_ / "Desktop").string(), (root_ / "Programs").string());
  jobs_test::TestRegistryKeys keys;
  const std::vector<std::uint8_t> payload = jobs_test::read_bytes(VL_SMALL_PAYLOAD_STREAM_FILE);
  InstallOptions options;
  options.payload = std::span<const std::uint8_t>(payload);
  options.registry = keys.keys();
  jobs_test::RecordingSink sink;
  Result<void> installed = run_install(sink, typed, false, false, options);
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_TRUE(stdfs::is_regular_file(dir / "vorlane.exe"));

  // The installed program is swapped for the probe, which tells how it was started and ends.
  stdfs::copy_file(probe_program(), dir / "vorlane.exe", stdfs::copy_options::overwrite_existing);
  Result<void> started = launch_installed_app(installed_app_path(typed));
  ASSERT_TRUE(started) << started.error();
  const auto rec = wait_for_record(record_);
  ASSERT_TRUE(rec.has_value()) << "the program did not run";
  EXPECT_EQ(lower(rec->exe), lower((dir / "vorlane.exe").string()));
  EXPECT_EQ(lower(stdfs::path(rec->cwd).string()), lower(dir.string()));
}

#ifdef _WIN32
// With the program path handed over separately, "C:\...\My.exe" can never be started in
// place of "C:\...\My Apps\Vorlane\vorlane.exe".
TEST_F(LaunchTest, AProgramNamedAfterThePathUpToABlankIsNeverStarted) {
  stdfs::copy_file(probe_program(), root_ / "My.exe");
  ASSERT_TRUE(launch_installed_app((app_dir_ / "vorlane.exe").string()));
  const auto rec = wait_for_record(record_);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(lower(rec->exe), lower((app_dir_ / "vorlane.exe").string()));
}
#endif

TEST_F(LaunchTest, FailuresCarryTheSystemsDescription) {
  constexpr std::uint32_t FILE_NOT_FOUND = 2;  // ERROR_FILE_NOT_FOUND and ENOENT alike
  const stdfs::path empty_dir = root_ / "Empty";
  stdfs::create_directories(empty_dir);

  auto missing_file = launch_installed_app(installed_app_path(empty_dir.string()));
  ASSERT_FALSE(missing_file);
  EXPECT_EQ(missing_file.error(), "启动 Vorlane 失败: " + os_error_text(FILE_NOT_FOUND));

  auto missing_folder = launch_installed_app(installed_app_path((root_ / "Nowhere").string()));
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().rfind("启动 Vorlane 失败: ", 0), 0u) << missing_folder.error();

  EXPECT_FALSE(stdfs::exists(record_)) << "a failed start ran something";
}

}  // namespace
}  // namespace vl

// The file-system layer and the environment.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation_support.hpp"
#include "system/env.hpp"
#include "system/fs.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vl {
namespace {

using test::TempDir;

std::string read_all(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void make_read_only(const std::string& path) {
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(std::filesystem::path(path).c_str(), FILE_ATTRIBUTE_READONLY));
#else
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
#endif
}

// Each row lists whether a path exists, is a regular file and is a folder; a name below a regular
// file and the empty path both count as nothing at all.
TEST(FileSystem, KindsOfEntries) {
  TempDir dir;
  const std::string file = dir / "file.txt";
  ASSERT_TRUE(fs::write_file(file, "x").ok());
  struct Case {
    std::string path;
    bool exists, regular, directory;
  };
  const Case cases[] = {
      {dir.str(), true, false, true},
      {file, true, true, false},
      {dir / "missing", false, false, false},
      {path::join(file, "below"), false, false, false},
      {"", false, false, false},
  };
  // Streaming the path names the failing row, since all rows share these three checks.
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(c.path), c.exists) << c.path;
    EXPECT_EQ(fs::is_regular_file(c.path), c.regular) << c.path;
    EXPECT_EQ(fs::is_directory(c.path), c.directory) << c.path;
  }
}

TEST(FileSystem, WriteCreatesOrTruncatesAndReplaceTakesTheOldFilesPlace) {
  TempDir dir;
  const std::string a = dir / "a", b = dir / "b";
  ASSERT_TRUE(fs::write_file(a, "a longer first text").ok());
  // The second text is shorter than the first, so reading back exactly "ok" shows the write
  // truncated the file rather than overwriting its first bytes.
  ASSERT_TRUE(fs::write_file(a, "ok").ok());
  EXPECT_EQ(read_all(a), "ok");
  // A read-only old file is replaced as it would be deleted.
  ASSERT_TRUE(fs::write_file(b, "old").ok());
  // The target is made read-only before the replacement, so the replace must succeed over a file
  // that is read-only.
  make_read_only(b);
  Result<void> replaced = fs::replace_file(a, b);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  // Replacing moves the source: afterwards only the target holds its text.
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(read_all(b), "ok");
  // Without an old file too; a missing source changes nothing.
  ASSERT_TRUE(fs::write_file(a, "again").ok());
  // Here the target "c" did not exist yet, so the replace simply gives the text a new name.
  ASSERT_TRUE(fs::replace_file(a, dir / "c").ok());
  EXPECT_EQ(read_all(dir / "c"), "again");
  // A failed replace with a missing source must leave the existing target's text unchanged.
  EXPECT_FALSE(fs::replace_file(dir / "missing", b).ok());
  EXPECT_EQ(read_all(b), "ok");
}

TEST(FileSystem, DeletesReadOnlyFilesAndReportsMissingOnes) {
  TempDir dir;
  const std::string f = dir / "ro";
  ASSERT_TRUE(fs::write_file(f, "x").ok());
  make_read_only(f);
  // Deleting a read-only file succeeds; the second delete of the same name must fail, and its
  // message carries the operating system's error number.
  EXPECT_TRUE(fs::delete_file(f).ok());
  EXPECT_FALSE(fs::exists(f));
  auto missing = fs::delete_file(f);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();
}

TEST(FileSystem, CreatesDeepFoldersAndFailsBelowAFile) {
  TempDir dir;
  const std::string deep = path::join(path::join(dir / "a", "b"), "c");
  ASSERT_TRUE(fs::create_directories(deep).ok());
  EXPECT_TRUE(fs::is_directory(deep));
  // Asking again for an existing folder is not an error.
  EXPECT_TRUE(fs::create_directories(deep).ok());  // already there

  const std::string file = dir / "file";
  ASSERT_TRUE(fs::write_file(file, "x").ok());
  // A folder cannot be made below a regular file, nor over one; both calls report failure.
  auto below = fs::create_directories(path::join(file, "sub"));
  ASSERT_FALSE(below.ok());
  EXPECT_NE(below.error().find("(os error "), std::string::npos) << below.error();
  auto over = fs::create_directories(file);
  EXPECT_FALSE(over.ok());
}

TEST(Environment, ReadsSetUnsetEmptyAndNonAsciiValues) {
  // The suffix of process id and counter keeps the name unused by other tests or runs, so it
  // starts unset.
  const std::string name = "VL_FOUNDATION_TEST_" + test::unique_suffix();
  ASSERT_FALSE(env_var(name).has_value());
  ASSERT_TRUE(set_env_var(name, std::string("C:\\Users\\张三")));
  EXPECT_EQ(env_var(name), "C:\\Users\\张三");
  // An empty value is still a set variable: it reads back as "" and not as unset.
  ASSERT_TRUE(set_env_var(name, std::string()));
  EXPECT_EQ(env_var(name), "");
  ASSERT_TRUE(set_env_var(name, std::nullopt));
  EXPECT_FALSE(env_var(name).has_value());
}

TEST(Environment, AValueThatIsNotUnicodeCountsAsUnset) {
  const std::string name = "VL_FOUNDATION_TEST_" + test::unique_suffix();
#ifdef _WIN32
  // 0xD800 is an unpaired UTF-16 surrogate on Windows, as the 0xFF byte is invalid UTF-8
  // elsewhere; neither converts, so env_var reports the variable as unset.
  const wchar_t bad[] = {L'C', L':', 0xD800, 0};
  ASSERT_TRUE(SetEnvironmentVariableW(std::filesystem::path(name).c_str(), bad));
#else
  ASSERT_EQ(::setenv(name.c_str(), "/tmp/\xff", 1), 0);
#endif
  EXPECT_FALSE(env_var(name).has_value());
  set_env_var(name, std::nullopt);
}

#ifndef _WIN32
TEST(Environment, WindowsFolderVariablesFallBackToTheXdgFolders) {
  struct Case {
    const char* name;
    std::optional<std::string> value, xdg, home;
    std::optional<std::string> folder;
  };
  // For example, the fourth row has LOCALAPPDATA unset and a relative XDG_DATA_HOME, which is
  // ignored, so the folder becomes HOME plus "/.local/share", giving "/home/u/.local/share".
  const Case cases[] = {
      {"LOCALAPPDATA", "/win/local", "/xdg/data", "/home/u", "/win/local"},
      {"LOCALAPPDATA", "", "/xdg/data", "/home/u", ""},  // set: the caller trims and decides
      {"LOCALAPPDATA", std::nullopt, "/xdg/data", "/home/u", "/xdg/data"},
      {"LOCALAPPDATA", std::nullopt, "relative", "/home/u", "/home/u/.local/share"},
      {"LOCALAPPDATA", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share"},
      {"LOCALAPPDATA", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"APPDATA", std::nullopt, "/xdg/config", "/home/u", "/xdg/config"},
      {"APPDATA", std::nullopt, std::nullopt, "/home/u", "/home/u/.config"},
  };
  const std::string names[] = {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                               "HOME"};
  // The five variables are saved here and restored after the loop, so later tests see the
  // process's own values.
  std::vector<std::optional<std::string>> saved;
  for (const auto& n : names) saved.push_back(env_var(n));
  for (const auto& c : cases) {
    const bool local = std::string(c.name) == "LOCALAPPDATA";
    // Every row sets or clears all five variables, so no value from an earlier row reaches the
    // next one.
    set_env_var("LOCALAPPDATA", local ? c.value : std::nullopt);
    set_env_var("APPDATA", local ? std::nullopt : c.value);
    set_env_var(local ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME", c.xdg);
    set_env_var(local ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME", std::nullopt);
    set_env_var("HOME", c.home);
    EXPECT_EQ(folder_var(c.name), c.folder) << c.name << " " << c.value.value_or("(unset)");
  }
  for (std::size_t i = 0; i < std::size(names); ++i) set_env_var(names[i], saved[i]);
}
#endif

}  // namespace
}  // namespace vl

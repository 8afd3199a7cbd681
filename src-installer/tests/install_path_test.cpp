// The install path rules and the default folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation_support.hpp"
#include "install_path.hpp"
#include "system/env.hpp"
#include "system/fs.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vl {
namespace {

using test::TempDir;

// Replaces "{tmp}" with the folder.
std::string expand(std::string text, const std::string& tmp) {
  // Each pass replaces the first remaining "{tmp}" (five characters) with the folder, and the loop
  // ends once find returns npos, so text without the marker comes back unchanged.
  for (std::size_t at; (at = text.find("{tmp}")) != std::string::npos;) text.replace(at, 5, tmp);
  return text;
}

// Called after every validation to show that nothing was created. std::filesystem::is_empty throws
// instead of returning false if the folder is gone.
bool folder_is_empty(const std::string& dir) {
  return std::filesystem::is_empty(std::filesystem::path(dir));
}

// The two halves are checked by their UTF-8 byte lengths, so whatever system text sits between the
// full-width parentheses does not affect the prefix and suffix checks.
const std::string NOT_WRITABLE_HEAD = "当前目录没有写入权限（";
const std::string NOT_WRITABLE_TAIL = "），请选择用户目录或其他文件夹";

// The write-permission message with a system error text inside the full-width parentheses.
void expect_not_writable(const Result<std::string>& r, const std::string& input) {
  ASSERT_FALSE(r.ok()) << input;
  const std::string& e = r.error();
  // There must be at least one byte between head and tail, so a message with an empty cause fails
  // here, before the prefix and suffix are compared.
  ASSERT_GT(e.size(), NOT_WRITABLE_HEAD.size() + NOT_WRITABLE_TAIL.size()) << e;
  EXPECT_EQ(e.substr(0, NOT_WRITABLE_HEAD.size()), NOT_WRITABLE_HEAD) << e;
  EXPECT_EQ(e.substr(e.size() - NOT_WRITABLE_TAIL.size()), NOT_WRITABLE_TAIL) << e;
  // Besides the wrapper, the cause must contain " (os error ", so an arbitrary text between the
  // parentheses does not pass.
  EXPECT_NE(e.find(" (os error "), std::string::npos) << e;
}

#ifdef _WIN32
// A drive letter that names no drive here.
std::string missing_drive() {
  // Tries Q: to Y: in order and returns the first letter whose root does not exist, as "Q:" when
  // no Q drive is mounted. It returns an empty string when every one of them exists.
  for (char d = 'Q'; d <= 'Y'; ++d) {
    const std::string root = std::string(1, d) + ":\\";
    if (!fs::exists(root)) return std::string(1, d) + ":";
  }
  return {};
}
#endif

// Each input is expanded against one temp folder, validated, and compared with either the exact
// cleaned path or the exact error text. The accepted cases show that quotes and ASCII or
// full-width (U+3000) spaces around the text are stripped. Inner spaces, ".." parts and a trailing
// separator stay as typed.
TEST(InstallPath, CleansChecksAndProbesTheFolderText) {
  TempDir dir;
  const std::string sep(1, path::preferred_separator);
  struct Case {
    std::string input;  // "{tmp}" stands for a writable folder
    std::optional<std::string> accepted;
    std::string error;
  };
  std::vector<Case> cases = {
      {"", {}, "请选择有效的安装目录"},
      {"   \t ", {}, "请选择有效的安装目录"},
      {"\"\"\"", {}, "请选择有效的安装目录"},
      {" \" \" ", {}, "请选择有效的安装目录"},
      {"Vorlane", {}, "安装路径必须为绝对路径"},
      {"  \"{tmp}" + sep + "Vorlane\"  ", "{tmp}" + sep + "Vorlane", ""},
      {"\u3000\" {tmp}" + sep + "Vorlane \"\u3000", "{tmp}" + sep + "Vorlane", ""},
      {"{tmp}" + sep + "a b" + sep + "Vorlane", "{tmp}" + sep + "a b" + sep + "Vorlane", ""},
      {"{tmp}" + sep + "x" + sep + ".." + sep + "Vorlane" + sep,
       "{tmp}" + sep + "x" + sep + ".." + sep + "Vorlane" + sep, ""},
      {"{tmp}" + sep + "one" + sep + "two" + sep + "three", "{tmp}" + sep + "one" + sep + "two" + sep + "three", ""},
#ifdef _WIN32
      {"C:", {}, "安装路径必须为绝对路径"},
      {"C:Vorlane", {}, "安装路径必须为绝对路径"},
      {"\\Vorlane", {}, "安装路径必须为绝对路径"},
      {"/Vorlane", {}, "安装路径必须为绝对路径"},
      {"C:\\", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {"C:/", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {" \"C:\\\" ", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {"C:\\..\\..", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {"\\\\server\\share", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {"\\\\server\\share\\", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {missing_drive() + "\\x", {}, "无法访问所选磁盘或路径"},
      {missing_drive() + "\\a\\b\\c", {}, "无法访问所选磁盘或路径"},
      {"{tmp}/mixed\\seps/Vorlane", "{tmp}/mixed\\seps/Vorlane", ""},
#else
      {"./Vorlane", {}, "安装路径必须为绝对路径"},
      {"~/Vorlane", {}, "安装路径必须为绝对路径"},
      {"/", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {"//", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
      {"/../..", {}, "不能直接安装到磁盘根目录，请选择或新建子目录"},
#endif
  };
  // The folder is checked after every case, accepted or refused, so a writability probe made
  // inside an existing parent must be removed again before validation returns.
  for (const auto& c : cases) {
    const std::string input = expand(c.input, dir.str());
    auto r = validate_install_path(input);
    if (c.accepted) {
      ASSERT_TRUE(r.ok()) << input << " -> " << r.error();
      EXPECT_EQ(r.value(), expand(*c.accepted, dir.str())) << input;
    } else {
      ASSERT_FALSE(r.ok()) << input;
      EXPECT_EQ(r.error(), c.error) << input;
    }
    // The check creates nothing and leaves no probe behind.
    EXPECT_TRUE(folder_is_empty(dir.str())) << "left behind by: " << input;
  }
}

TEST(InstallPath, RefusesPlacesWhereNoFileCanBeCreated) {
  TempDir dir;
  const std::string file = dir / "a-file";
  ASSERT_TRUE(fs::write_file(file, "x").ok());
  std::vector<std::string> inputs = {
      path::join(file, "Vorlane"),                      // nearest entry is a file
      path::join(path::join(file, "deep"), "Vorlane"),  // ... found from further down
  };
  // /proc takes no new files, not even from root; under wine the host's root is drive Z:.
#ifdef _WIN32
  const std::string proc = "Z:\\proc";
#else
  const std::string proc = "/proc";
#endif
  // /proc is added only when it is present, so hosts without it still run the two file cases.
  if (fs::is_directory(proc)) inputs.push_back(path::join(proc, "Vorlane"));
  for (const auto& input : inputs) expect_not_writable(validate_install_path(input), input);
}

#ifndef _WIN32
// Mode 0555 takes write permission from everyone, so a non-root user cannot create a probe inside.
// The later chmod to 0755 lets the temp folder be removed.
TEST(InstallPath, RefusesAReadOnlyFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
  TempDir dir;
  const std::string locked = dir / "locked";
  ASSERT_TRUE(fs::create_directories(locked).ok());
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  const std::string input = path::join(locked, "Vorlane");
  expect_not_writable(validate_install_path(input), input);
  ::chmod(locked.c_str(), 0755);
}
#endif

// Sets variables for one test and puts the old values back.
class EnvOverride {
 public:
  // Saves the current value (nullopt when unset) before each change, so setting the same name
  // twice keeps both earlier values in order.
  void set(const std::string& name, std::optional<std::string> value) {
    saved_.emplace_back(name, env_var(name));
    set_env_var(name, value);
  }
  // Restores in reverse order, so a name that was set twice ends at the value it had before the
  // first set.
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set_env_var(it->first, it->second);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Each pass sets or removes LOCALAPPDATA and compares the result. Blank or whitespace-only values,
// U+3000 included, give the fallback, and a trailing separator is not doubled:
// "/home/u/.local/share/" gives "/home/u/.local/share/Vorlane". On Linux, XDG_DATA_HOME is pinned
// to "/srv/xdg-data", so the fallback is fixed.
TEST(DefaultInstallDir, FollowsLocalAppDataOrFallsBack) {
  struct Case {
    std::optional<std::string> value;
    std::string dir;
  };
#ifdef _WIN32
  const std::string fallback = "C:\\Users\\Public\\Vorlane";
  const Case cases[] = {
      {std::nullopt, fallback},
      {std::string(""), fallback},
      {std::string(" \t\u3000"), fallback},
      {std::string("C:\\Users\\u\\AppData\\Local"), "C:\\Users\\u\\AppData\\Local\\Vorlane"},
      {std::string("C:\\Users\\u\\AppData\\Local\\"), "C:\\Users\\u\\AppData\\Local\\Vorlane"},
      {std::string(" C:\\Users\\张三\\Local\u3000"), "C:\\Users\\张三\\Local\\Vorlane"},
      {std::string("relative"), "relative\\Vorlane"},
      // A bare drive gets its backslash: never the drive-relative "C:Vorlane".
      {std::string("C:"), "C:\\Vorlane"},
      {std::string(" d:\t"), "d:\\Vorlane"},
  };
#else
  const std::string fallback = "/srv/xdg-data/Vorlane";
  const Case cases[] = {
      {std::nullopt, fallback},
      {std::string(""), fallback},
      {std::string(" \t\u3000"), fallback},
      {std::string("/home/u/.local/share"), "/home/u/.local/share/Vorlane"},
      {std::string("/home/u/.local/share/"), "/home/u/.local/share/Vorlane"},
      {std::string(" /home/张三/data\u3000"), "/home/张三/data/Vorlane"},
      {std::string("/data/\xff"), fallback},  // not valid Unicode
  };
#endif
  for (const auto& c : cases) {
    // A fresh EnvOverride for each case restores both variables at the end of the iteration, so no
    // case sees the values of the one before.
    EnvOverride env;
#ifndef _WIN32
    env.set("XDG_DATA_HOME", "/srv/xdg-data");
#endif
    env.set("LOCALAPPDATA", c.value);
    EXPECT_EQ(default_install_dir(), c.dir) << (c.value ? *c.value : "(unset)");
  }
}

#ifdef _WIN32
TEST(DefaultInstallDir, ALocalAppDataThatIsNotUnicodeFallsBack) {
  EnvOverride env;
  env.set("LOCALAPPDATA", std::nullopt);
  // 0xDC00 is a lone low surrogate with no high surrogate before it, so the value has no valid
  // Unicode form. The env.set above records the old value, so the destructor puts it back
  // afterwards.
  const wchar_t bad[] = {L'C', L':', L'\\', 0xDC00, 0};
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", bad));
  EXPECT_EQ(default_install_dir(), "C:\\Users\\Public\\Vorlane");
}
#else
// With LOCALAPPDATA and XDG_DATA_HOME both unset, the folder comes from HOME: "/home/someone" plus
// "/.local/share" plus "/Vorlane".
TEST(DefaultInstallDir, WithoutXdgDataHomeUsesTheHomeFolder) {
  EnvOverride env;
  env.set("LOCALAPPDATA", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", "/home/someone");
  EXPECT_EQ(default_install_dir(), "/home/someone/.local/share/Vorlane");
}
#endif

}  // namespace
}  // namespace vl

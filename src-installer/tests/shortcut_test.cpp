// Shortcuts: where they lie, and what a written shortcut holds when read back (through
// IShellLinkW on Windows, from the desktop entry on Linux).

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#else
#include <sys/stat.h>
#endif

#include "job_test_support.hpp"
#include "system/shortcut.hpp"

namespace vl {
namespace {

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = dir_ / "Desktop";
    programs_ = path::join(dir_ / "share", "applications");
    folders_.point(desktop_, programs_);
  }
  jobs_test::TempDir dir_{"links"};
  jobs_test::KnownFolderOverride folders_;
  std::string desktop_, programs_;
};

TEST_F(Shortcuts, PathsLieDirectlyInTheKnownFolders) {
  std::string name = std::string(SHORTCUT_NAME) + std::string(SHORTCUT_EXTENSION);
  EXPECT_EQ(known_folder_path(KnownFolder::Desktop), desktop_);
  EXPECT_EQ(known_folder_path(KnownFolder::Programs), programs_);
  EXPECT_EQ(desktop_shortcut_path(), path::join(desktop_, name));
  EXPECT_EQ(start_menu_shortcut_path(), path::join(programs_, name));
}

TEST_F(Shortcuts, WrittenShortcutsReadBackWithTargetFolderDescriptionAndIcon) {
  struct Case {
    const char* name;
    std::string target_folder;
    std::string description;
  } cases[] = {
      {"plain", dir_ / "Vorlane", std::string(SHORTCUT_DESCRIPTION)},
      {"blanks and Chinese", dir_ / "程序 文件 Vorlane", std::string(SHORTCUT_DESCRIPTION)},
      {"empty description", dir_ / "Empty", ""},
#ifndef _WIN32
      // Characters that the Exec line must quote or escape.
      {"shell characters", dir_ / "a \"q\" $HOME `x` 100% back\\slash", "line one\nline two"},
#endif
  };
  for (const Case& c : cases) {
    std::string target = path::join(c.target_folder, "vorlane.exe");
    std::string link = path::join(programs_, std::string(c.name) + std::string(SHORTCUT_EXTENSION));
    Result<void> made = create_shortcut(link, target, c.target_folder, c.description);
    ASSERT_TRUE(made) << c.name << ": " << made.error();
    Result<ShortcutInfo> info = read_shortcut(link);
    ASSERT_TRUE(info) << c.name << ": " << info.error();
    EXPECT_EQ(info.value().target, target) << c.name;
    EXPECT_EQ(info.value().working_dir, c.target_folder) << c.name;
    EXPECT_EQ(info.value().description, c.description) << c.name;
    EXPECT_EQ(info.value().icon_path, target) << c.name;
    EXPECT_EQ(info.value().icon_index, 0) << c.name;
  }
}

TEST_F(Shortcuts, MissingFoldersAreCreatedAndAnExistingShortcutIsRewritten) {
  std::string link = path::join(path::join(programs_, "deep"), "er.lnk");
  ASSERT_TRUE(create_shortcut(link, dir_ / "one.exe", dir_.path(), "first"));
  ASSERT_TRUE(create_shortcut(link, dir_ / "two.exe", dir_.path(), "second"));
  Result<ShortcutInfo> info = read_shortcut(link);
  ASSERT_TRUE(info);
  EXPECT_EQ(info.value().target, dir_ / "two.exe");
  EXPECT_EQ(info.value().description, "second");
}

TEST_F(Shortcuts, AParentThatIsAFileFailsWithTheFolderMessage) {
  std::string file = dir_ / "not-a-folder";
  jobs_test::write_text(file, "x");
  Result<void> made = create_shortcut(path::join(path::join(file, "sub"), "Vorlane.lnk"),
                                      dir_ / "vorlane.exe", dir_.path(), "d");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().rfind(std::string(MSG_SHORTCUT_DIR), 0), 0u) << made.error();
  EXPECT_GT(made.error().size(), MSG_SHORTCUT_DIR.size()) << "the cause is missing";
}

#ifdef _WIN32
// COM already set up on the thread: the call balances its own initialisation and leaves
// the thread's as it found it.
TEST_F(Shortcuts, ComSetUpByTheCallerIsLeftAsItWas) {
  struct Case {
    const char* name;
    DWORD mode;
  } cases[] = {{"apartment", COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE},
               {"multithreaded", COINIT_MULTITHREADED}};
  for (const Case& c : cases) {
    std::thread([&] {
      ASSERT_EQ(CoInitializeEx(nullptr, c.mode), S_OK) << c.name;
      std::string link = path::join(programs_, std::string(c.name) + ".lnk");
      Result<void> made = create_shortcut(link, dir_ / "vorlane.exe", dir_.path(), c.name);
      EXPECT_TRUE(made) << c.name << ": " << (made ? "" : made.error());
      // Still initialised once by us: a further call answers S_FALSE, and one
      // CoUninitialize balances it, a second ours.
      EXPECT_EQ(CoInitializeEx(nullptr, c.mode), S_FALSE) << c.name;
      CoUninitialize();
      CoUninitialize();
      // Now really uninitialised: initialising again answers S_OK.
      EXPECT_EQ(CoInitializeEx(nullptr, c.mode), S_OK) << c.name;
      CoUninitialize();
    }).join();
  }
}
#else
TEST_F(Shortcuts, WithoutHomeOrXdgFoldersThereIsNoShortcutPath) {
  jobs_test::EnvOverride env;
  env.set("XDG_DESKTOP_DIR", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(desktop_shortcut_path(), std::nullopt);
  EXPECT_EQ(start_menu_shortcut_path(), std::nullopt);
}

// The Exec line as a launcher reads it: the path is one quoted argument in which " ` $ and
// \ carry a backslash and % is doubled; then every backslash of the value is doubled again.
TEST_F(Shortcuts, TheExecLineQuotesThePathForTheLauncher) {
  const std::string link = path::join(programs_, "exec.desktop");
  ASSERT_TRUE(create_shortcut(link, "/opt/a \"b\" $c `d` 50% e\\f/vorlane.exe", "/opt", "d"));
  const std::string text = jobs_test::read_file(link);
  EXPECT_NE(text.find("\nExec=\"/opt/a \\\\\"b\\\\\" \\\\$c \\\\`d\\\\` 50%% e\\\\\\\\f/vorlane.exe\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
}

// Desktops start a launcher on the desktop only when it is executable: every entry is
// written 0755, one left 0644 by an earlier install too.
TEST_F(Shortcuts, DesktopEntriesAreExecutable) {
  const std::string fresh = path::join(desktop_, "fresh.desktop");
  const std::string older = path::join(desktop_, "older.desktop");
  jobs_test::write_text(older, "[Desktop Entry]\n");
  ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
  for (const std::string& link : {fresh, older}) {
    ASSERT_TRUE(create_shortcut(link, dir_ / "vorlane.exe", dir_.path(), "d")) << link;
    struct stat st {};
    ASSERT_EQ(::stat(link.c_str(), &st), 0) << link;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << link;
  }
}

TEST_F(Shortcuts, DesktopComesFromUserDirsWhenNotSetDirectly) {
  jobs_test::EnvOverride env;
  env.set("XDG_DESKTOP_DIR", std::nullopt);
  env.set("HOME", dir_.path());
  env.set("XDG_CONFIG_HOME", dir_ / "config");
  jobs_test::write_text(path::join(dir_ / "config", "user-dirs.dirs"),
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  EXPECT_EQ(known_folder_path(KnownFolder::Desktop), dir_ / "桌面");
  env.set("XDG_CONFIG_HOME", dir_ / "none");
  EXPECT_EQ(known_folder_path(KnownFolder::Desktop), dir_ / "Desktop");
}
#endif

}  // namespace
}  // namespace vl

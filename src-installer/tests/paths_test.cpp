// The path text rules, Windows and POSIX, in both builds.

#include <gtest/gtest.h>

#include "paths.hpp"

namespace vl {
namespace {

namespace win = path::windows;

// Paths are classified as text, not resolved: "C:\a\.." still has the normal component "a", while
// "C:\..\.." and "C:\.\." have none. "C:" and "C:Vorlane" are relative to a drive's current
// folder, and "\Vorlane" is relative to the current drive, so none of them is absolute. "\\server"
// without a share is not a complete root, and "server" counts as a name. "1:\x" has no drive,
// because a digit is not a drive letter.
TEST(WindowsPathRules, ClassifiesPrefixesRootsAndComponents) {
  struct Case {
    const char* path;
    bool absolute;
    bool has_normal;
  };
  const Case cases[] = {
      {"C:\\Vorlane", true, true},
      {"c:/Vorlane", true, true},
      {"C:\\", true, false},
      {"C:/", true, false},
      {"C:", false, false},
      {"C:Vorlane", false, true},
      {"C:\\..\\..", true, false},
      {"C:\\.\\.", true, false},
      {"C:\\a\\..", true, true},
      {"\\Vorlane", false, true},
      {"/Vorlane", false, true},
      {"Vorlane", false, true},
      {"", false, false},
      {"\\\\server\\share", true, false},
      {"\\\\server\\share\\", true, false},
      {"//server/share/dir", true, true},
      {"\\\\server\\share\\dir", true, true},
      {"\\\\server", false, true},
      {"\\\\?\\C:\\dir", true, true},
      {"\\\\?\\C:\\", true, false},
      {"\\\\?\\UNC\\server\\share\\dir", true, true},
      {"\\\\?\\UNC\\server\\share", true, false},
      {"\\\\?\\Volume{1}\\dir", true, true},
      {"\\\\.\\COM1", true, false},
      {"\\\\.\\pipe\\name", true, true},
      {"1:\\x", false, true},
  };
  // EXPECT rather than ASSERT reports every failing case, and the streamed path says which one
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(win::is_absolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(win::has_normal_component(c.path), c.has_normal) << c.path;
  }
}

// Without a trailing separator, a backslash is added even after a forward-slash folder, so
// "D:/Apps/Vorlane" keeps its mixed separators; the folder text is never rewritten. A verbatim
// "\\?\" path still gets a backslash after "Apps/", because there "/" is part of a name. A "\\.\"
// device path treats "/" as a separator, so nothing is added after "pipe/".
TEST(WindowsPathRules, JoinsWithOneBackslashUnlessTheFolderEndsInASeparator) {
  // join: every folder that does not end in a separator gets one, a bare drive too.
  // push_component: the same, but a bare drive takes the name as the system reads "C:name".
  struct Case {
    const char* folder;
    const char* joined;
    const char* pushed;
  };
  const Case cases[] = {
      {"D:\\Apps\\Vorlane", "D:\\Apps\\Vorlane\\vorlane.exe", "D:\\Apps\\Vorlane\\vorlane.exe"},
      {"D:\\Apps\\Vorlane\\", "D:\\Apps\\Vorlane\\vorlane.exe", "D:\\Apps\\Vorlane\\vorlane.exe"},
      {"D:/Apps/Vorlane/", "D:/Apps/Vorlane/vorlane.exe", "D:/Apps/Vorlane/vorlane.exe"},
      {"D:/Apps/Vorlane", "D:/Apps/Vorlane\\vorlane.exe", "D:/Apps/Vorlane\\vorlane.exe"},
      {"D:", "D:\\vorlane.exe", "D:vorlane.exe"},
      {"z:", "z:\\vorlane.exe", "z:vorlane.exe"},
      {"D:\\", "D:\\vorlane.exe", "D:\\vorlane.exe"},
      {"D:x", "D:x\\vorlane.exe", "D:x\\vorlane.exe"},
      {"", "vorlane.exe", "vorlane.exe"},
      {"\\\\server\\share", "\\\\server\\share\\vorlane.exe", "\\\\server\\share\\vorlane.exe"},
      {"\\\\?\\C:", "\\\\?\\C:\\vorlane.exe", "\\\\?\\C:\\vorlane.exe"},
      // In a verbatim path "/" is part of a name, not a separator.
      {"\\\\?\\C:\\Apps/", "\\\\?\\C:\\Apps/\\vorlane.exe", "\\\\?\\C:\\Apps/\\vorlane.exe"},
      {"\\\\?\\C:\\Apps\\", "\\\\?\\C:\\Apps\\vorlane.exe", "\\\\?\\C:\\Apps\\vorlane.exe"},
      {"\\\\.\\pipe/", "\\\\.\\pipe/vorlane.exe", "\\\\.\\pipe/vorlane.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::join(c.folder, "vorlane.exe"), c.joined) << c.folder;
    EXPECT_EQ(win::push_component(c.folder, "vorlane.exe"), c.pushed) << c.folder;
  }
}

// A trailing run of separators is ignored, so "C:\a\b\\" splits like "C:\a\b". A root ("C:\",
// "C:", "\\server\share") has neither a parent nor a name. A path ending in "." or ".." has a
// parent but no file name. A parent at the top keeps the root's separator, as in "C:\" and
// "\\server\share\". A bare relative "a" has the empty parent "", which is different from nullopt.
TEST(WindowsPathRules, ParentAndFileName) {
  struct Case {
    const char* path;
    std::optional<std::string> parent;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"C:\\a\\b", "C:\\a", "b"},
      {"C:\\a\\b\\\\", "C:\\a", "b"},
      {"C:\\a", "C:\\", "a"},
      {"C:/a/b/c", "C:/a/b", "c"},
      {"C:\\", std::nullopt, std::nullopt},
      {"C:", std::nullopt, std::nullopt},
      {"C:\\a\\..", "C:\\a", std::nullopt},
      {"C:\\a\\.", "C:\\a", std::nullopt},
      {"\\\\server\\share\\x", "\\\\server\\share\\", "x"},
      {"\\\\server\\share", std::nullopt, std::nullopt},
      {"\\\\?\\C:\\x\\y", "\\\\?\\C:\\x", "y"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\", "x"},
      {"D:\\Vorlane\\", "D:\\", "Vorlane"},
      {"a", "", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::parent(c.path), c.parent) << c.path;
    EXPECT_EQ(win::file_name(c.path), c.name) << c.path;
  }
}

// Only outside a verbatim path does "/" split "a/b".
TEST(WindowsPathRules, VerbatimPathsSeparateOnlyAtBackslashes) {
  EXPECT_EQ(win::file_name("\\\\?\\C:\\a/b"), "a/b");
  EXPECT_EQ(win::file_name("C:\\a/b"), "b");
}

// POSIX reads a backslash as an ordinary character, so "C:\x" is one relative name whose parent is
// "". "//" is a root with no name, and "/.." has the parent "/" but no file name. push_component
// must equal join in every case, because POSIX has no drive-relative form.
TEST(PosixPathRules, ClassifyJoinParentAndFileName) {
  struct Case {
    const char* path;
    bool absolute;
    bool has_normal;
    std::optional<std::string> parent;
    std::optional<std::string> name;
    const char* joined;
  };
  const Case cases[] = {
      {"/opt/Vorlane", true, true, "/opt", "Vorlane", "/opt/Vorlane/vorlane.exe"},
      {"/opt/Vorlane/", true, true, "/opt", "Vorlane", "/opt/Vorlane/vorlane.exe"},
      {"/opt", true, true, "/", "opt", "/opt/vorlane.exe"},
      {"/", true, false, std::nullopt, std::nullopt, "/vorlane.exe"},
      {"//", true, false, std::nullopt, std::nullopt, "//vorlane.exe"},
      {"/..", true, false, "/", std::nullopt, "/../vorlane.exe"},
      {"rel/x", false, true, "rel", "x", "rel/x/vorlane.exe"},
      {"", false, false, std::nullopt, std::nullopt, "vorlane.exe"},
      {"C:\\x", false, true, "", "C:\\x", "C:\\x/vorlane.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::posix::is_absolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(path::posix::has_normal_component(c.path), c.has_normal) << c.path;
    EXPECT_EQ(path::posix::parent(c.path), c.parent) << c.path;
    EXPECT_EQ(path::posix::file_name(c.path), c.name) << c.path;
    EXPECT_EQ(path::posix::join(c.path, "vorlane.exe"), c.joined) << c.path;
    EXPECT_EQ(path::posix::push_component(c.path, "vorlane.exe"), c.joined) << c.path;
  }
}

// The unqualified path functions follow the rules of the platform the build targets. A Linux build
// therefore treats "C:\x" as relative.
TEST(NativePathRules, FollowTheBuild) {
#ifdef _WIN32
  EXPECT_EQ(path::join("C:\\x", "y"), "C:\\x\\y");
  EXPECT_TRUE(path::is_absolute("C:\\x"));
#else
  EXPECT_EQ(path::join("/x", "y"), "/x/y");
  EXPECT_FALSE(path::is_absolute("C:\\x"));
#endif
}

}  // namespace
}  // namespace vl

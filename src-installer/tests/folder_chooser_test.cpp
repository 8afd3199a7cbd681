#include "folder_chooser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace vl {
namespace {

struct NormalizeCase {
  const char* picked;
  const char* expected;
};

class NormalizeWindowsRules : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeWindowsRules, AppendsVorlaneUnlessTheLastComponentIsVorlane) {
  EXPECT_EQ(normalize_picked_folder(GetParam().picked, PathRules::Windows), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeWindowsRules,
    ::testing::Values(
        NormalizeCase{"D:\\Apps", "D:\\Apps\\Vorlane"},
        NormalizeCase{"D:\\Apps\\VORLANE", "D:\\Apps\\VORLANE"},
        NormalizeCase{"D:\\Apps\\Vorlane", "D:\\Apps\\Vorlane"},
        NormalizeCase{"D:\\Apps\\vOrLaNe", "D:\\Apps\\vOrLaNe"},
        NormalizeCase{"D:\\Apps\\Vorlane2", "D:\\Apps\\Vorlane2\\Vorlane"},
        NormalizeCase{"D:\\Apps\\Vorlan", "D:\\Apps\\Vorlan\\Vorlane"},
        NormalizeCase{"D:\\Vorlane\\Apps", "D:\\Vorlane\\Apps\\Vorlane"},
        // Drive roots have no last component.
        NormalizeCase{"D:\\", "D:\\Vorlane"},
        NormalizeCase{"D:/", "D:/Vorlane"},
        // Trailing separators are ignored for the name and no second one is added.
        NormalizeCase{"D:\\Apps\\", "D:\\Apps\\Vorlane"},
        NormalizeCase{"D:\\Apps\\Vorlane\\", "D:\\Apps\\Vorlane\\"},
        NormalizeCase{"D:\\Apps/vorlane/", "D:\\Apps/vorlane/"},
        // Only ASCII letters fold: a dotless capital I or a full-width letter is another name.
        NormalizeCase{"D:\\Apps\\VORLANE\xC2\xA0", "D:\\Apps\\VORLANE\xC2\xA0\\Vorlane"},
        NormalizeCase{"D:\\Apps\\\xEF\xBC\xB6orlane", "D:\\Apps\\\xEF\xBC\xB6orlane\\Vorlane"},
        NormalizeCase{"D:\\Apps\\Vorlane.exe", "D:\\Apps\\Vorlane.exe\\Vorlane"},
        NormalizeCase{"\\\\server\\share\\Vorlane", "\\\\server\\share\\Vorlane"},
        NormalizeCase{"\\\\server\\share\\", "\\\\server\\share\\Vorlane"},
        NormalizeCase{"\\\\?\\C:\\Tools", "\\\\?\\C:\\Tools\\Vorlane"}));

class NormalizePosixRules : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePosixRules, AppendsVorlaneUnlessTheLastComponentIsVorlane) {
  EXPECT_EQ(normalize_picked_folder(GetParam().picked, PathRules::Posix), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NormalizePosixRules,
                         ::testing::Values(NormalizeCase{"/opt/apps", "/opt/apps/Vorlane"},
                                           NormalizeCase{"/opt/VorLane", "/opt/VorLane"},
                                           NormalizeCase{"/opt/apps/", "/opt/apps/Vorlane"},
                                           NormalizeCase{"/", "/Vorlane"},
                                           // A backslash is part of a name here.
                                           NormalizeCase{"/opt/a\\Vorlane", "/opt/a\\Vorlane/Vorlane"}));

struct StartCase {
  const char* typed;
  const char* expected;  // nullptr: no start folder
};

class StartFolderWindowsRules : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFolderWindowsRules, OpensAtTheTypedFolderOrItsParent) {
  // The folders that exist on this imagined machine.
  const std::set<std::string> folders = {"C:\\", "C:\\Users", "C:\\Users\\me\\AppData\\Local",
                                         "D:\\Apps", "D:\\Apps\\Vorlane"};
  const IsDirectory is_dir = [&](const std::string& p) { return folders.count(p) > 0; };
  const auto got = choose_start_folder(GetParam().typed, is_dir, PathRules::Windows);
  if (GetParam().expected == nullptr) {
    EXPECT_FALSE(got.has_value()) << *got;
  } else {
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartFolderWindowsRules,
    ::testing::Values(
        StartCase{"D:\\Apps\\Vorlane", "D:\\Apps\\Vorlane"},
        // The proposed default before the first install: not there yet, its parent is.
        StartCase{"C:\\Users\\me\\AppData\\Local\\Vorlane", "C:\\Users\\me\\AppData\\Local"},
        // Blanks of any Unicode kind around an existing folder.
        StartCase{"  D:\\Apps\\Vorlane\t", "D:\\Apps\\Vorlane"},
        StartCase{"\xE3\x80\x80" "D:\\Apps\xC2\xA0", "D:\\Apps"},
        // Quotes stay: nothing of that name exists, and neither does its parent.
        StartCase{"\"D:\\Apps\\Vorlane\"", nullptr},
        StartCase{"", nullptr}, StartCase{"   ", nullptr},
        // Neither the folder nor its parent exists.
        StartCase{"E:\\nothing\\here", nullptr},
        // A drive root exists by itself and has no parent to fall back to.
        StartCase{"C:\\", "C:\\"}, StartCase{"Q:\\", nullptr},
        StartCase{"C:\\NewFolder", "C:\\"},
        // Only one level up is tried.
        StartCase{"D:\\Apps\\Vorlane\\a\\b", nullptr}));

// The same rule on the real file system of this build.
TEST(StartFolderOnDisk, ExistingFolderMissingFolderAndFile) {
  namespace stdfs = std::filesystem;
  const stdfs::path root = stdfs::temp_directory_path() / "vl-start-folder-test";
  stdfs::remove_all(root);
  stdfs::create_directories(root / "Apps");
  { std::ofstream(root / "Apps" / "file.txt") << "x"; }
  const std::string apps = (root / "Apps").string();

  EXPECT_EQ(choose_start_folder(apps), apps);
  EXPECT_EQ(choose_start_folder(" " + apps + " "), apps);
  EXPECT_EQ(choose_start_folder((root / "Apps" / "Vorlane").string()), apps);
  // A file is no folder: its parent is taken.
  EXPECT_EQ(choose_start_folder((root / "Apps" / "file.txt").string()), apps);
  EXPECT_EQ(choose_start_folder((root / "Missing" / "Vorlane").string()), std::nullopt);
  EXPECT_EQ(choose_start_folder("\"" + apps + "\""), std::nullopt);
  stdfs::remove_all(root);
}

TEST(FolderDialogErrors, EachStepHasItsText) {
  using S = sys::FolderDialogStep;
  const std::pair<S, const char*> table[] = {
      {S::Create, "无法打开文件夹选择器: x"},   {S::GetOptions, "读取选择器选项失败: x"},
      {S::SetOptions, "设置选择器选项失败: x"}, {S::Show, "打开文件夹选择框失败: x"},
      {S::GetResult, "获取所选路径失败: x"},    {S::GetDisplayName, "读取路径名称失败: x"},
      {S::Convert, "路径编码转换失败: x"},
  };
  for (const auto& [step, text] : table) EXPECT_EQ(folder_dialog_error_text(step, "x"), text);
}

}  // namespace
}  // namespace vl

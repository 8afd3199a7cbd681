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
        // In a verbatim path "/" belongs to the name: the answer is a folder Vorlane below
        // it, which a second pick keeps.
        NormalizeCase{"\\\\?\\D:\\Apps/", "\\\\?\\D:\\Apps/\\Vorlane"},
        NormalizeCase{"\\\\?\\D:\\Apps/\\Vorlane", "\\\\?\\D:\\Apps/\\Vorlane"},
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

#ifdef _WIN32
#include <objbase.h>
#include <shobjidl.h>

#include <thread>

#include "helpers/win_dialog_answerer.hpp"
#include "system/utf.hpp"

namespace vl {
namespace {

// The common item dialog under wine, cancelled by a helper thread. Each case runs on a
// thread of its own, as the chooser runs on a blocking worker.

// How many apartment initialisations are left on this thread: each one that keeps it in a
// single-threaded apartment is undone until the thread can join the multi-threaded one.
int leftover_apartments() {
  int left = 0;
  while (left < 16) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr != RPC_E_CHANGED_MODE) {
      if (SUCCEEDED(hr)) CoUninitialize();
      break;
    }
    CoUninitialize();
    ++left;
  }
  return left;
}

// A balanced use of the dialog written out by hand, for the system's own share of what is
// left on the thread (wine's dialog keeps one initialisation of its own).
int leftover_after_reference_dialog() {
  int left = -1;
  std::thread t([&] {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
      testing_support::DialogAnswerer person(L"reference dialog", IDCANCEL);
      dialog->SetTitle(L"reference dialog");
      (void)dialog->Show(nullptr);
      person.wait();
      dialog->Release();
    }
    if (init == S_OK || init == S_FALSE) CoUninitialize();
    left = leftover_apartments();
  });
  t.join();
  return left;
}

struct ApartmentCase {
  const char* name;
  bool thread_already_in_mta;
};

class FolderDialogOnWindows : public ::testing::TestWithParam<ApartmentCase> {};

TEST_P(FolderDialogOnWindows, CancelAnswersNoneAndLeavesTheThreadsComAsItWas) {
  if (!testing_support::can_show_windows()) GTEST_SKIP() << "no display for wine's windows";
  const bool in_mta = GetParam().thread_already_in_mta;
  std::optional<Result<std::optional<std::string>>> picked;
  HRESULT mta_after = E_FAIL;
  int left = -1;
  bool found = false;
  std::thread worker([&] {
    if (in_mta) {
      if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) return;
    }
    {
      testing_support::DialogAnswerer person(to_wide(PICK_FOLDER_TITLE), IDCANCEL);
      picked.emplace(pick_folder(nullptr, "C:\\windows"));
      person.wait();
      found = person.found();
    }
    if (in_mta) {
      // Still in the multi-threaded apartment it was in: the chooser did not undo it.
      mta_after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      if (SUCCEEDED(mta_after)) CoUninitialize();
      CoUninitialize();
    } else {
      left = leftover_apartments();
    }
  });
  worker.join();
  ASSERT_TRUE(picked.has_value());
  ASSERT_TRUE(picked->ok()) << picked->error();
  EXPECT_FALSE(picked->value().has_value()) << *picked->value();
  EXPECT_TRUE(found) << "the dialog with its title was never shown";
  if (in_mta) {
    EXPECT_EQ(mta_after, S_FALSE);
  } else {
    // Its own initialisation undone: no more left behind than a balanced use leaves.
    EXPECT_EQ(left, leftover_after_reference_dialog());
  }
}

// A folder typed into the dialog and accepted comes back brought to a folder named Vorlane.
TEST(FolderDialogOnWindowsChoice, AChosenFolderAnswersItNormalised) {
  if (!testing_support::can_show_windows()) GTEST_SKIP() << "no display for wine's windows";
  namespace stdfs = std::filesystem;
  const stdfs::path root = stdfs::temp_directory_path() / "vl-pick-choice";
  stdfs::remove_all(root);
  stdfs::create_directories(root / "Apps");
  const std::string apps = (root / "Apps").string();

  std::optional<Result<std::optional<std::string>>> picked;
  std::thread worker([&] {
    testing_support::DialogAnswerer person(to_wide(PICK_FOLDER_TITLE), IDOK, to_wide(apps));
    picked.emplace(pick_folder(nullptr, "  " + apps + "\\NotYet  "));
    person.wait();
  });
  worker.join();
  stdfs::remove_all(root);
  ASSERT_TRUE(picked.has_value());
  ASSERT_TRUE(picked->ok()) << picked->error();
  ASSERT_TRUE(picked->value().has_value()) << "cancelled";
  // Compared without regard to case: the system may spell the folder its own way.
  std::string got = *picked->value(), want = apps + "\\Vorlane";
  for (auto* s : {&got, &want}) {
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Apartments, FolderDialogOnWindows,
                         ::testing::Values(ApartmentCase{"FreshThread", false},
                                           ApartmentCase{"ThreadAlreadyMultiThreaded", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
#endif

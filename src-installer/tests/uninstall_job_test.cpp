// The uninstall job: what it removes and what it leaves, its one failure, links that must
// not be followed, and the folder removal it is built on.

#include <gtest/gtest.h>

#include <filesystem>

#include "install_job.hpp"
#include "job_test_support.hpp"
#include "jobs.hpp"
#include "system/fs_tree.hpp"
#include "system/process.hpp"
#include "system/shortcut.hpp"
#include "uninstall_job.hpp"

namespace vl {
namespace {

using jobs_test::RecordingSink;

// The payload is read once into a function-local static. Every install in every test shares the
// buffer, and it outlives the span handed to run_install.
const std::vector<std::uint8_t>& small_payload() {
  static const std::vector<std::uint8_t> stream = jobs_test::read_bytes(VL_SMALL_PAYLOAD_STREAM_FILE);
  return stream;
}

class UninstallJob : public ::testing::Test {
 protected:
  // Both data variables, both known folders and the install folder point into the temporary root,
  // so the job's files stay inside it.
  void SetUp() override {
    local_ = root_ / "Local";
    roaming_ = root_ / "Roaming";
    env_.set("LOCALAPPDATA", local_);
    env_.set("APPDATA", roaming_);
    desktop_ = root_ / "Desktop";
    programs_ = path::join(root_ / "share", "applications");
    folders_.point(desktop_, programs_);
    dir_ = root_ / "Vorlane";
    exe_ = path::join(dir_, "vorlane.exe");
  }

  // A complete installation with everything the uninstall removes around it.
  void install() {
    InstallOptions options;
    options.payload = std::span<const std::uint8_t>(small_payload());
    options.registry = keys_.keys();
    RecordingSink sink;
    Result<void> done = run_install(sink, dir_, true, true, options);
    // ASSERT_TRUE in a void helper returns only from install(); the calling test carries on after
    // a failed install.
    ASSERT_TRUE(done) << done.error();
    // These leftovers must also go: a previous program copy and a stale uninstaller beside the
    // program, and a shortcut folder inside the start menu folder.
    jobs_test::write_text(path::join(dir_, "vorlane.exe.old"), "previous");
    jobs_test::write_text(path::join(dir_, "uninstall.exe"), "stale");
    jobs_test::write_text(path::join(path::join(programs_, "Vorlane"), "Vorlane.lnk"), "old folder");
    // Data goes under both data folders. The update file sits in updates, which the tests expect
    // removed even when data is kept.
    jobs_test::write_text(path::join(local_app(), "config.json"), "{}");
    jobs_test::write_text(path::join(path::join(local_app(), "updates"), "0.9.0.bin"), "update");
    jobs_test::write_text(path::join(roaming_app(), "history.db"), "history");
    // Something of another tool under the product's parent key goes with it.
    ASSERT_TRUE(reg::Key::create(reg::Hive::CurrentUser, product_parent() + "\\Other"));
  }

  // Runs the job synchronously with the test's registry keys instead of the product's own.
  Result<void> uninstall(RecordingSink& sink, bool deleteData) {
    UninstallOptions options;
    options.registry = keys_.keys();
    return run_uninstall(sink, dir_, deleteData, options);
  }

  // This relies on the product key having a parent; value() is taken without a check.
  std::string product_parent() const {
    return path::windows::parent(keys_.keys().product).value();
  }
  std::string local_app() const { return path::join(local_, "com.vorlane.app"); }
  std::string roaming_app() const { return path::join(roaming_, "com.vorlane.app"); }
  std::string link(const std::string& folder) const {
    return path::join(folder, std::string(SHORTCUT_NAME) + std::string(SHORTCUT_EXTENSION));
  }

  // Checks that the shortcuts, the old shortcut folder, the autostart value, the uninstall entry
  // and the whole product parent key, including the foreign subkey, are gone.
  void expect_entries_gone() {
    EXPECT_FALSE(fs::exists(link(desktop_)));
    EXPECT_FALSE(fs::exists(link(programs_)));
    EXPECT_FALSE(fs::exists(path::join(programs_, "Vorlane")));
    EXPECT_FALSE(jobs_test::value_exists(keys_.keys().run, "Vorlane"));
    EXPECT_FALSE(jobs_test::key_exists(keys_.keys().uninstall));
    EXPECT_FALSE(jobs_test::key_exists(product_parent()));
  }

  // Declared first, root_ is built before and destroyed after the overrides and keys that point
  // into it.
  jobs_test::TempDir root_{"uninstall"};
  jobs_test::EnvOverride env_;
  jobs_test::KnownFolderOverride folders_;
  jobs_test::TestRegistryKeys keys_;
  std::string local_, roaming_, desktop_, programs_, dir_, exe_;
};

// With deleteData the job reports one more stage, at 90, between 72 and 100. The updates folder is
// removed in both cases; the other data goes only when asked.
TEST_F(UninstallJob, RemovesTheInstallationAndTheDataAsAsked) {
  struct Case {
    bool deleteData;
    std::vector<int> percents;
    bool data_stays;
  } cases[] = {
      {true, {15, 45, 72, 90, 100}, false},
      {false, {15, 45, 72, 100}, true},
  };
  // The same fixture serves both cases, so install() rebuilds everything the previous case
  // removed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleteData ? "deleteData" : "keep data");
    install();
    RecordingSink sink;
    Result<void> done = uninstall(sink, c.deleteData);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(sink.percents(), c.percents);
    expect_entries_gone();
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_EQ(fs::exists(path::join(local_app(), "config.json")), c.data_stays);
    EXPECT_EQ(fs::exists(path::join(roaming_app(), "history.db")), c.data_stays);
    EXPECT_FALSE(fs::exists(path::join(local_app(), "updates")));
  }
}

// A run with deleteData yields exactly five events. Their stage and detail texts are pinned in
// order.
TEST_F(UninstallJob, EventTextsAreThoseThePageExpects) {
  install();
  RecordingSink sink;
  ASSERT_TRUE(uninstall(sink, true));
  std::vector<jobs_test::Event> events = sink.events();
  ASSERT_EQ(events.size(), 5u);
  const char* expected[][2] = {
      {"停止运行中的进程", "确保主程序与托盘服务已退出"},
      {"清理快捷方式与注册表", "移除桌面、开始菜单与开机自启项"},
      {"删除程序文件", "移除 Vorlane 可执行文件"},
      {"清除本地数据", "删除配置、词典、历史记录与缓存"},
      {"卸载已完成", "Vorlane 已从您的设备移除"},
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["stage"], expected[i][0]);
    EXPECT_EQ(events[i].payload["detail"], expected[i][1]);
  }
}

// Only known program files go: an unknown file keeps the install folder alive. A start menu entry
// with the old folder's name that is a file, not a folder, is left in place.
TEST_F(UninstallJob, OtherFilesKeepTheFolderAndAStartMenuFileNamedVorlaneStays) {
  install();
  jobs_test::write_text(path::join(dir_, "notes.txt"), "mine");
  std::filesystem::remove_all(path::join(programs_, "Vorlane"));
  jobs_test::write_text(path::join(programs_, "Vorlane"), "a file, not a folder");
  RecordingSink sink;
  ASSERT_TRUE(uninstall(sink, false));
  EXPECT_FALSE(fs::exists(exe_));
  EXPECT_FALSE(fs::exists(path::join(dir_, "vorlane.exe.old")));
  EXPECT_FALSE(fs::exists(path::join(dir_, "uninstall.exe")));
  EXPECT_EQ(jobs_test::read_file(path::join(dir_, "notes.txt")), "mine");
  EXPECT_TRUE(fs::is_regular_file(path::join(programs_, "Vorlane")));
}

// A missing install folder is not an error: shortcuts, registry entries and data are still
// removed.
TEST_F(UninstallJob, AMissingInstallFolderStillRemovesTheRest) {
  install();
  std::filesystem::remove_all(dir_);
  RecordingSink sink;
  ASSERT_TRUE(uninstall(sink, true));
  expect_entries_gone();
  EXPECT_FALSE(fs::exists(local_app()));
}

// When the program cannot be deleted, the job fails with a fixed prefix followed by a cause, after
// reporting 72. Shortcuts and registry entries are already gone, but every program file and all
// data stay, even with deleteData. Once the program is freed, a second run completes.
TEST_F(UninstallJob, AProgramThatCannotBeDeletedStopsTheJobAfterTheRegistry) {
  install();
#ifdef _WIN32
  // The test relies on this open handle making the program's deletion fail until close().
  Result<HeldFile> held = HeldFile::open(exe_);
  ASSERT_TRUE(held) << held.error();
#else
  // See the install job's test: a folder in the program's place fails the deletion for real.
  std::filesystem::remove(exe_);
  jobs_test::write_text(path::join(exe_, "inside"), "x");
#endif
  RecordingSink sink;
  Result<void> failed = uninstall(sink, true);
  ASSERT_FALSE(failed);
  const std::string lead = "无法删除主程序文件（可能仍被占用）: ";
  EXPECT_EQ(failed.error().rfind(lead, 0), 0u) << failed.error();
  EXPECT_GT(failed.error().size(), lead.size()) << "no cause";
  // 72 is the last progress reported, so the file stage never reaches a report of its own.
  EXPECT_EQ(sink.percents(), (std::vector<int>{15, 45, 72}));
  expect_entries_gone();
  for (const std::string& kept : {exe_, path::join(dir_, "vorlane.exe.old"),
                                  path::join(dir_, "uninstall.exe"),
                                  path::join(local_app(), "config.json"),
                                  path::join(path::join(local_app(), "updates"), "0.9.0.bin"),
                                  path::join(roaming_app(), "history.db")})
    EXPECT_TRUE(fs::exists(kept)) << kept;

  // Once the program is free, the job runs through again.
#ifdef _WIN32
  held.value().close();
#else
  // Restoring a plain file at the program path lets the rerun delete it normally.
  std::filesystem::remove_all(exe_);
  jobs_test::write_text(exe_, "program");
#endif
  RecordingSink rerun;
  ASSERT_TRUE(uninstall(rerun, true));
  EXPECT_FALSE(fs::exists(dir_));
  EXPECT_FALSE(fs::exists(local_app()));
}

// A process running from the program path must be ended by the job. wait(0) afterwards expects it
// to have exited already, and the folder must then be gone.
TEST_F(UninstallJob, ARunningCopyIsStoppedBeforeItsProgramIsDeleted) {
  install();
  std::filesystem::remove(exe_);
  // The program is replaced with a small executable, so a real process runs from the program's own
  // path.
  std::filesystem::copy_file(VL_STANDIN_SMALL, exe_);
  // Owner read, write and execute are added so the copy can be started.
  std::filesystem::permissions(exe_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  Result<ChildProcess> running = ChildProcess::start(exe_);
  ASSERT_TRUE(running) << running.error();
  // Gives the child time to start before the job looks for running copies.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  RecordingSink sink;
  Result<void> done = uninstall(sink, true);
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(running.value().wait(0));
  EXPECT_FALSE(fs::exists(dir_));
}

// The refusal comes before any event or removal. The program, the uninstall key and the data are
// checked afterwards to still exist.
TEST_F(UninstallJob, AnEmptyOrRelativeFolderIsRefusedBeforeAnythingIsRemoved) {
  install();
  for (const char* folder : {"", "Vorlane", "."}) {
    RecordingSink sink;
    UninstallOptions options;
    options.registry = keys_.keys();
    Result<void> refused = run_uninstall(sink, folder, true, options);
    ASSERT_FALSE(refused) << folder;
    EXPECT_EQ(refused.error(), "安装目录无效，已取消卸载");
    EXPECT_TRUE(sink.events().empty()) << folder;
  }
  EXPECT_TRUE(fs::exists(exe_));
  EXPECT_TRUE(jobs_test::key_exists(keys_.keys().uninstall));
  EXPECT_TRUE(fs::exists(local_app()));
}

// A data-folder variable made of blanks names no folder: nothing is removed for it, while the
// other folder is handled as asked and the job succeeds.
TEST_F(UninstallJob, ABlankDataVariableLeavesItsFolderAlone) {
  // A blank APPDATA keeps roaming data while local data and updates go. A blank LOCALAPPDATA keeps
  // local data and updates, even though updates otherwise go without deleteData.
  struct Case {
    const char* blank;  // the variable made of blanks
    bool deleteData;
    bool roaming_stays, local_stays, updates_stay;
  } cases[] = {
      {"APPDATA", true, true, false, false},
      {"LOCALAPPDATA", true, false, true, true},
      {"LOCALAPPDATA", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blank) + (c.deleteData ? ", deleteData" : ", keep data"));
    install();
    jobs_test::EnvOverride blank;
    // The blanks include the ideographic space, matching the white space that trimming removes.
    blank.set(c.blank, " \t\u3000");
    RecordingSink sink;
    ASSERT_TRUE(uninstall(sink, c.deleteData));
    EXPECT_EQ(sink.percents().back(), 100);
    expect_entries_gone();
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_EQ(fs::exists(path::join(roaming_app(), "history.db")), c.roaming_stays);
    EXPECT_EQ(fs::exists(path::join(local_app(), "config.json")), c.local_stays);
    EXPECT_EQ(fs::exists(path::join(path::join(local_app(), "updates"), "0.9.0.bin")), c.updates_stay);
  }
}

// Links inside data folders are removed as links, and the outside file and folder survive. Without
// deleteData the updates link itself goes while the linked-dir link stays as ordinary data; with
// deleteData both data folders go.
TEST_F(UninstallJob, LinksInsideDataFoldersAreRemovedAsLinks) {
  install();
  jobs_test::TempDir outside("outside");
  const std::string precious = outside / "precious.txt";
  jobs_test::write_text(precious, "keep me");
  // The last argument asks for a folder link. Where links cannot be made at all, the test is
  // skipped rather than failed.
  if (!jobs_test::make_link(outside.path(), path::join(local_app(), "linked-dir"), true))
    GTEST_SKIP() << "links cannot be made here";
  ASSERT_TRUE(jobs_test::make_link(precious, path::join(roaming_app(), "linked-file"), false));
  // The update folder itself is a link to the outside folder.
  std::filesystem::remove_all(path::join(local_app(), "updates"));
  ASSERT_TRUE(jobs_test::make_link(outside.path(), path::join(local_app(), "updates"), true));

  RecordingSink sink;
  ASSERT_TRUE(uninstall(sink, false));
  EXPECT_FALSE(jobs_test::entry_exists(path::join(local_app(), "updates")));
  EXPECT_TRUE(jobs_test::entry_exists(path::join(local_app(), "linked-dir")));
  EXPECT_EQ(jobs_test::read_file(precious), "keep me");

  RecordingSink again;
  ASSERT_TRUE(uninstall(again, true));
  EXPECT_FALSE(jobs_test::entry_exists(local_app()));
  EXPECT_FALSE(jobs_test::entry_exists(roaming_app()));
  EXPECT_EQ(jobs_test::read_file(precious), "keep me");
  EXPECT_TRUE(fs::is_directory(outside.path()));
}

// Runs the job as the page does: asynchronously through start_uninstall, with the product's real
// keys and a folder padded with blanks that must be trimmed. Exactly one setup-done event, with ok
// true and a null error, must end it.
TEST_F(UninstallJob, StartedAsThePageStartsItWithBlanksAroundTheFolder) {
  install();
  // The product's own keys are used here: put the installation's entries there too.
  ASSERT_TRUE(write_uninstall_entry(dir_, SETUP_VERSION, payload_unpacked_size()));
  ASSERT_TRUE(set_autostart(exe_, true));
  auto sink = std::make_shared<RecordingSink>();
  start_uninstall(sink, "  " + dir_ + "\t", false);
  // Blocks until the job's final event, or yields nothing, which fails the test.
  std::optional<nlohmann::json> done = sink->wait_done();
  ASSERT_TRUE(done);
  EXPECT_EQ(sink->events().back().raw, R"({"ok":true,"error":null})");
  std::vector<jobs_test::Event> events = sink->events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const jobs_test::Event& e) { return e.name == "setup-done"; }),
            1);
  EXPECT_FALSE(fs::exists(dir_));
  EXPECT_FALSE(jobs_test::key_exists(default_registry_keys().uninstall));
  EXPECT_FALSE(jobs_test::key_exists("Software\\Vorlane"));
  EXPECT_FALSE(jobs_test::value_exists(default_registry_keys().run, "Vorlane"));
}

// Each data folder is its trimmed variable joined with the app's folder name. A trailing separator
// is kept, not doubled, and a blank or empty variable gives no folder.
TEST(DataDirs, FoldersComeFromTheTrimmedVariables) {
  jobs_test::EnvOverride env;
  const std::string base =
#ifdef _WIN32
      "C:\\Users\\Test\\AppData";
#else
      "/home/test/data";
#endif
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> folder;
  } cases[] = {
      {base, path::join(base, "com.vorlane.app")},
      {" \t" + base + "\u3000", path::join(base, "com.vorlane.app")},
      {base + std::string(1, path::preferred_separator), base + std::string(1, path::preferred_separator) + "com.vorlane.app"},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    env.set("APPDATA", c.value);
    env.set("LOCALAPPDATA", c.value);
    DataDirs dirs = data_dirs();
    EXPECT_EQ(dirs.roaming, c.folder) << c.value.value_or("(unset)");
    EXPECT_EQ(dirs.local, c.folder) << c.value.value_or("(unset)");
  }
#ifdef _WIN32
  // On Windows each variable is read on its own: an unset APPDATA gives no roaming folder while
  // the local folder still resolves.
  env.set("APPDATA", std::nullopt);
  env.set("LOCALAPPDATA", base);
  EXPECT_EQ(data_dirs().roaming, std::nullopt);
  EXPECT_EQ(data_dirs().local, path::join(base, "com.vorlane.app"));
#endif
}

// remove_tree removes nested and read-only files, and removes links without entering them, so the
// file outside stays. The link cases run only where links can be made.
TEST(RemoveTree, RemovesEverythingInsideButNeverFollowsALink) {
  jobs_test::TempDir root("tree");
  jobs_test::TempDir outside("tree-outside");
  const std::string tree = root / "tree";
  jobs_test::write_text(path::join(path::join(path::join(tree, "a"), "b"), "deep.txt"), "x");
  jobs_test::write_text(path::join(tree, "read-only.txt"), "x");
  // Only read permissions are left, so removal must cope with a file that is not writable.
  std::filesystem::permissions(path::join(tree, "read-only.txt"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  jobs_test::write_text(outside / "target.txt", "outside");
  const bool links = jobs_test::make_link(outside.path(), path::join(tree, "dir-link"), true);
  if (links) {
    EXPECT_TRUE(jobs_test::make_link(outside / "target.txt", path::join(tree, "file-link"), false));
    // This link's target never exists, so the tree also holds a broken link.
    EXPECT_TRUE(jobs_test::make_link(root / "nowhere", path::join(tree, "broken-link"), false));
  }

  Result<void> removed = fs::remove_tree(tree);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(jobs_test::entry_exists(tree));
  EXPECT_EQ(jobs_test::read_file(outside / "target.txt"), "outside");

  if (links) {
    // The folder given is itself a link: only the link goes.
    const std::string link = root / "link-to-outside";
    ASSERT_TRUE(jobs_test::make_link(outside.path(), link, true));
    ASSERT_TRUE(fs::remove_tree(link));
    EXPECT_FALSE(jobs_test::entry_exists(link));
    EXPECT_EQ(jobs_test::read_file(outside / "target.txt"), "outside");
  }
}

// remove_empty_dir reports failure and keeps a folder with content, but removes an empty one.
TEST(RemoveTree, AFolderAloneGoesOnlyWhenEmpty) {
  jobs_test::TempDir root("empty");
  const std::string full = root / "full";
  jobs_test::write_text(path::join(full, "file"), "x");
  EXPECT_FALSE(fs::remove_empty_dir(full));
  EXPECT_TRUE(fs::exists(path::join(full, "file")));
  std::filesystem::create_directories(root / "empty");
  EXPECT_TRUE(fs::remove_empty_dir(root / "empty"));
  EXPECT_FALSE(fs::exists(root / "empty"));
}

}  // namespace
}  // namespace vl

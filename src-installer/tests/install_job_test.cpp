// The install job as the page sees it: its events, the files, shortcuts and registry values
// it leaves, each failure with its exact message and what it leaves behind, and an
// installer ended in the middle of the unpack.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "install_job.hpp"
#include "job_test_support.hpp"
#include "jobs.hpp"
#include "progress.hpp"
#include "records.hpp"
#include "system/error_text.hpp"
#include "system/fs.hpp"
#include "system/process.hpp"
#include "system/shortcut.hpp"
#include "uninstall_job.hpp"

namespace vl {
namespace {

using jobs_test::RecordingSink;
using jobs_test::TempDir;

const std::vector<std::uint8_t>& small_payload() {
  static const std::vector<std::uint8_t> stream = jobs_test::read_bytes(VL_SMALL_PAYLOAD_STREAM_FILE);
  return stream;
}

// A folder for the install, data folders and known folders of one test, and registry keys
// of its own.
class InstallJob : public ::testing::Test {
 public:
  void SetUp() override { use_root("first"); }

  // Everything of the test in a fresh folder, with fresh registry keys.
  void use_root(const std::string& name) {
    root_ = base_ / name;
    std::filesystem::create_directories(root_);
    keys_ = std::make_unique<jobs_test::TestRegistryKeys>();
    env_.set("LOCALAPPDATA", at("Local"));
    env_.set("APPDATA", at("Roaming"));
    desktop_ = at("Desktop");
    programs_ = path::join(at("share"), "applications");
    folders_.point(desktop_, programs_);
    dir_ = at("Vorlane");
    exe_ = path::join(dir_, "vorlane.exe");
    tmp_ = path::join(dir_, "vorlane.exe.tmp");
    options_.payload = std::span<const std::uint8_t>(small_payload());
    options_.registry = keys_->keys();
  }

  std::string at(std::string_view name) const { return path::join(root_, name); }

  std::string link_name() const {
    return std::string(SHORTCUT_NAME) + std::string(SHORTCUT_EXTENSION);
  }
  std::string start_menu_link() const { return path::join(programs_, link_name()); }
  std::string desktop_link() const { return path::join(desktop_, link_name()); }

  Result<void> install(RecordingSink& sink, bool desktop = true, bool autostart = true) {
    return run_install(sink, dir_, desktop, autostart, options_);
  }

  void expect_shortcut(const std::string& link) {
    Result<ShortcutInfo> info = read_shortcut(link);
    ASSERT_TRUE(info) << link << ": " << info.error();
    EXPECT_EQ(info.value().target, exe_);
    EXPECT_EQ(info.value().working_dir, dir_);
    EXPECT_EQ(info.value().description, "Vorlane — AI 语音输入");
    EXPECT_EQ(info.value().icon_path, exe_);
  }

  TempDir base_{"install"};
  std::string root_;
  jobs_test::EnvOverride env_;
  jobs_test::KnownFolderOverride folders_;
  std::unique_ptr<jobs_test::TestRegistryKeys> keys_;
  InstallOptions options_;
  std::string desktop_, programs_, dir_, exe_, tmp_;
};

// The real thing, started as the page starts it: the embedded payload, the product's own
// registry keys, a detached job thread.
TEST_F(InstallJob, TheWholeInstallAsThePageSeesIt) {
  const RegistryKeys& product = default_registry_keys();
  auto sink = std::make_shared<RecordingSink>();
  start_install(sink, dir_, true, true);
  std::optional<nlohmann::json> done = sink->wait_done();
  ASSERT_TRUE(done) << "no setup-done";
  EXPECT_EQ(sink->events().back().raw, R"({"ok":true,"error":null})");

  // Events: 5, 10, 12, the unpack reports rising from 13 to 82, then 88, 95, 100; then
  // exactly one "setup-done", last.
  std::vector<jobs_test::Event> events = sink->events();
  ASSERT_GE(events.size(), 7u);
  EXPECT_EQ(events.back().name, "setup-done");
  for (std::size_t i = 0; i + 1 < events.size(); ++i) ASSERT_EQ(events[i].name, "setup-progress") << i;

  auto ev = [&](std::size_t i) { return events[i].payload; };
  // 36.2 with the product's program (and the stand-in of the same size).
  const std::string total = format_mb(payload_unpacked_size()) + " MB";
  EXPECT_EQ(ev(0), nlohmann::json({{"percent", 5}, {"stage", "检查安装路径"}, {"detail", dir_}}));
  EXPECT_EQ(ev(1), nlohmann::json({{"percent", 10}, {"stage", "检查运行中的 Vorlane"},
                                   {"detail", "确保覆盖写入不被文件锁占用"}}));
  EXPECT_EQ(ev(2), nlohmann::json({{"percent", 12}, {"stage", "正在解压并写入主程序"},
                                   {"detail", "0.0 MB / " + total}}));
  const std::size_t n = events.size() - 1;  // progress events
  EXPECT_EQ(ev(n - 3), nlohmann::json({{"percent", 88}, {"stage", "创建快捷方式"},
                                       {"detail", "添加到开始菜单与桌面"}}));
  EXPECT_EQ(ev(n - 2), nlohmann::json({{"percent", 95}, {"stage", "注册系统信息"},
                                       {"detail", "配置 Windows 应用列表与系统选项"}}));
  EXPECT_EQ(ev(n - 1), nlohmann::json({{"percent", 100}, {"stage", "安装已完成"},
                                       {"detail", "Vorlane 已就绪"}}));
  const std::size_t unpack_reports = n - 6;
  ASSERT_GE(unpack_reports, 1u);
  EXPECT_LE(unpack_reports, 73u);
  if (payload_unpacked_size() > PROGRESS_STEP_BYTES) {
    EXPECT_EQ(ev(3), nlohmann::json({{"percent", 13}, {"stage", "正在写入主程序"},
                                     {"detail", "0.5 MB / " + total}}));
  }
  EXPECT_EQ(ev(n - 4), nlohmann::json({{"percent", 82}, {"stage", "正在写入主程序"},
                                       {"detail", total + " / " + total}}));
  int last = 12;
  for (std::size_t i = 3; i < n - 3; ++i) {
    int percent = ev(i)["percent"];
    EXPECT_GE(percent, last) << "percent went down at event " << i;
    EXPECT_EQ(ev(i)["stage"], "正在写入主程序");
    last = percent;
  }

  // Files: the program is the payload byte for byte; no temporary file is left.
  EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_PAYLOAD_UNPACKED_FILE));
  EXPECT_FALSE(fs::exists(tmp_));
  expect_shortcut(start_menu_link());
  expect_shortcut(desktop_link());

  // Registry: the uninstall entry, the product key and the Run value.
  std::optional<ExistingInstall> found = read_existing_install();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->install_dir, dir_);
  EXPECT_EQ(found->version, "0.8.0");
  EXPECT_EQ(jobs_test::read_text(product.uninstall, "UninstallString"), "\"" + exe_ + "\" --uninstall");
  EXPECT_EQ(jobs_test::read_text(product.product, ""), dir_);
  EXPECT_EQ(jobs_test::read_text(product.run, "Vorlane"), "\"" + exe_ + "\" --autostart");

  // The product's keys are shared by every run of this program: leave none behind.
  (void)reg::delete_tree(reg::Hive::CurrentUser, product.uninstall);
  (void)reg::delete_tree(reg::Hive::CurrentUser, "Software\\Vorlane");
  (void)set_autostart(exe_, false);
}

TEST_F(InstallJob, ReinstallReplacesWhatItFindsAndFollowsTheSwitches) {
  RecordingSink first;
  ASSERT_TRUE(install(first, true, true));
  ASSERT_TRUE(jobs_test::read_text(keys_->keys().run, "Vorlane"));

  // Left-overs of earlier runs and of older versions.
  jobs_test::write_text(exe_, "old program");
  jobs_test::write_text(tmp_, std::string(3 * 1024 * 1024, 'x'));
  jobs_test::write_text(path::join(dir_, "uninstall.exe"), "stale uninstaller");
  jobs_test::write_text(path::join(dir_, "settings.json"), "{}");

  RecordingSink second;
  Result<void> again = install(second, false, false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_SMALL_PAYLOAD_FILE));
  EXPECT_FALSE(fs::exists(tmp_));
  EXPECT_FALSE(fs::exists(path::join(dir_, "uninstall.exe")));
  EXPECT_TRUE(fs::exists(path::join(dir_, "settings.json")));
  // autostart off removes the Run value; the desktop shortcut of the first run stays.
  EXPECT_EQ(jobs_test::read_text(keys_->keys().run, "Vorlane"), std::nullopt);
  EXPECT_TRUE(fs::exists(desktop_link()));
  EXPECT_EQ(second.percents().back(), 100);
}

TEST_F(InstallJob, TheFolderTextIsReportedAsReceivedAndUsedCleaned) {
  dir_ = path::join(path::join(at("several"), "levels"), "Vorlane");
  exe_ = path::join(dir_, "vorlane.exe");
  const std::string typed = "  \"" + dir_ + "\" ";
  RecordingSink sink;
  Result<void> done = run_install(sink, typed, false, false, options_);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(sink.events().front().payload["detail"], typed);
  EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_SMALL_PAYLOAD_FILE));
  EXPECT_EQ(jobs_test::read_text(keys_->keys().uninstall, "InstallLocation"), dir_);
  expect_shortcut(start_menu_link());
  EXPECT_FALSE(fs::exists(desktop_link()));
}

TEST_F(InstallJob, ARunningCopyIsStoppedAndItsProgramReplaced) {
  std::filesystem::create_directories(dir_);
  std::filesystem::copy_file(VL_STANDIN_PADDED, exe_);  // the full-size stand-in
  std::filesystem::permissions(exe_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  Result<ChildProcess> running = ChildProcess::start(exe_);
  ASSERT_TRUE(running) << running.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  RecordingSink sink;
  Result<void> done = install(sink, false, false);
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(running.value().wait(0)) << "the running copy was not stopped";
  EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_SMALL_PAYLOAD_FILE));
}

// What a test sets up to make one step fail, and takes away again.
class Fault {
 public:
  virtual ~Fault() = default;
  virtual void clear() {}
};

#ifdef _WIN32
// The old program held open without FILE_SHARE_DELETE, as a running copy would hold it.
class HeldOldProgram : public Fault {
 public:
  explicit HeldOldProgram(const std::string& exe) : held_(HeldFile::open(exe)) {
    EXPECT_TRUE(held_) << held_.error();
  }
  void clear() override {
    if (held_) held_.value().close();
  }

 private:
  Result<HeldFile> held_;
};
#endif

// A cause as the system would give it.
std::string replace_cause() { return os_error_text(reg::testing::access_denied_code()); }

std::string fill_cause(std::string_view message, const std::string& cause) {
  std::string out(message);
  out.replace(out.find("{}"), 2, cause);
  return out;
}

std::unique_ptr<Fault> lock_old_program(const std::string& exe) {
#ifdef _WIN32
  jobs_test::write_text(exe, "old program");
  return std::make_unique<HeldOldProgram>(exe);
#else
  // On Linux an open file never stops a deletion, and the tests may run as root, for whom
  // permissions stop nothing either. A folder in the program's place cannot be deleted as
  // a file: the deletion fails for real, in the same call.
  std::filesystem::create_directories(exe);
  jobs_test::write_text(path::join(exe, "old program"), "old program");
  struct Folder : Fault {
    std::string exe;
    void clear() override { std::filesystem::remove_all(exe); }
  };
  auto fault = std::make_unique<Folder>();
  fault->exe = exe;
  return fault;
#endif
}

// An old program with bytes of every value, so that any change to it shows.
const std::string& old_program_bytes() {
  static const std::string bytes = [] {
    std::string b;
    for (int i = 0; i < 200000; ++i) b.push_back(static_cast<char>((i * 7919 + i / 256) & 0xFF));
    return b;
  }();
  return bytes;
}

// The replace of the old program by the new one fails with `cause`, before anything is
// renamed; the old program, when `with_old_program`, is there to be replaced.
std::unique_ptr<Fault> fail_replace(const std::string& exe, bool with_old_program,
                                    const std::string& cause) {
  if (with_old_program) {
    std::filesystem::create_directories(std::filesystem::path(exe).parent_path());
    jobs_test::write_text(exe, old_program_bytes());
  }
  fs::testing::set_replace_hook(
      [cause](std::string_view, std::string_view) -> Result<void> { return Err(cause); });
  struct F : Fault {
    ~F() override { clear(); }
    void clear() override { fs::testing::set_replace_hook(nullptr); }
  };
  return std::make_unique<F>();
}

std::string old_program_content(const std::string& exe) {
  return fs::is_directory(exe) ? jobs_test::read_file(path::join(exe, "old program"))
                               : jobs_test::read_file(exe);
}

TEST_F(InstallJob, EachFailureEndsTheJobWithItsMessageAndARerunSucceeds) {
  const std::string too_long_name = path::join(at("parent"), std::string(300, 'n'));
  const std::string damaged_stream(small_payload().begin(),
                                   small_payload().begin() + small_payload().size() / 2);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Fault>(InstallJob&)> arrange;
    std::string folder_text;           // empty: the test's folder
    std::string error;                 // exact, or the start of the message when `cause`
    bool cause = false;                // the message continues with a cause
    std::string ends_with;             // and ends with this
    int last_percent;
    std::function<void(InstallJob&)> check;
  };
  std::vector<Case> cases = {
      {"path refused: not absolute", nullptr, "relative\\folder", "安装路径必须为绝对路径", false,
       "", 5, [](InstallJob& t) { EXPECT_FALSE(fs::exists(t.dir_)); }},
      {"path refused: blank", nullptr, "  \"\" ", "请选择有效的安装目录", false, "", 5, nullptr},
      {"folder cannot be created: a name longer than any file system takes", nullptr,
       too_long_name, "创建安装目录失败: ", true, "", 5,
       [&too_long_name](InstallJob&) { EXPECT_FALSE(fs::exists(too_long_name)); }},
      {"temporary file cannot be created",
       [](InstallJob& t) -> std::unique_ptr<Fault> {
         std::filesystem::create_directories(t.tmp_);
         jobs_test::write_text(path::join(t.tmp_, "x"), "x");
         struct F : Fault {
           std::string tmp;
           void clear() override { std::filesystem::remove_all(tmp); }
         };
         auto f = std::make_unique<F>();
         f->tmp = t.tmp_;
         return f;
       },
       "", "创建目标程序文件失败: ", true, "", 10, nullptr},
      {"damaged payload",
       [&damaged_stream](InstallJob& t) -> std::unique_ptr<Fault> {
         jobs_test::write_text(t.exe_, "old program");
         t.options_.payload = std::span(reinterpret_cast<const std::uint8_t*>(damaged_stream.data()),
                                        damaged_stream.size());
         struct F : Fault {
           InstallJob* t;
           void clear() override { t->options_.payload = std::span<const std::uint8_t>(small_payload()); }
         };
         auto f = std::make_unique<F>();
         f->t = &t;
         return f;
       },
       "", "解压安装数据失败: Invalid Data", false, "", 13,
       [](InstallJob& t) {
         EXPECT_TRUE(fs::exists(t.tmp_)) << "the partly written file stays";
         EXPECT_EQ(jobs_test::read_file(t.exe_), "old program");
       }},
      {"old program in use",
       [](InstallJob& t) { return lock_old_program(t.exe_); },
       "", "旧版本程序文件被占用，请先完全退出 Vorlane 后重试（", true, "）", 13,
       [](InstallJob& t) {
         EXPECT_FALSE(fs::exists(t.tmp_));
         EXPECT_EQ(old_program_content(t.exe_), "old program");
       }},
      {"the replace fails: the old program stays byte for byte",
       [](InstallJob& t) { return fail_replace(t.exe_, true, replace_cause()); },
       "", fill_cause(MSG_OLD_PROGRAM_IN_USE, replace_cause()), false, "", 13,
       [](InstallJob& t) {
         EXPECT_FALSE(fs::exists(t.tmp_));
         EXPECT_TRUE(jobs_test::read_file(t.exe_) == old_program_bytes()) << "the old program changed";
       }},
      {"the replace fails with no old program",
       [](InstallJob& t) { return fail_replace(t.exe_, false, replace_cause()); },
       "", std::string(MSG_RENAME_PROGRAM) + replace_cause(), false, "", 13,
       [](InstallJob& t) {
         EXPECT_FALSE(fs::exists(t.tmp_));
         EXPECT_FALSE(fs::exists(t.exe_));
       }},
      {"shortcut folder cannot be created",
       [](InstallJob& t) -> std::unique_ptr<Fault> {
         // The Programs folder's place is taken by a file.
         std::filesystem::remove_all(t.programs_);
         jobs_test::write_text(t.programs_, "x");
         struct F : Fault {
           std::string file;
           void clear() override { std::filesystem::remove(file); }
         };
         auto f = std::make_unique<F>();
         f->file = t.programs_;
         return f;
       },
       "", std::string(MSG_SHORTCUT_DIR), true, "", 88,
       [](InstallJob& t) {
         EXPECT_TRUE(jobs_test::same_file_content(t.exe_, VL_SMALL_PAYLOAD_FILE)) << "the new program stays";
         EXPECT_FALSE(jobs_test::key_exists(t.keys_->keys().uninstall));
       }},
      {"registry value cannot be written",
       [](InstallJob& t) -> std::unique_ptr<Fault> {
         reg::testing::fail_value(t.keys_->keys().uninstall, "NoModify", reg::testing::access_denied_code());
         struct F : Fault {
           void clear() override { reg::testing::clear_failures(); }
         };
         return std::make_unique<F>();
       },
       "", "写入 NoModify 失败: " + os_error_text(reg::testing::access_denied_code()), false, "", 95,
       [](InstallJob& t) {
         EXPECT_TRUE(jobs_test::value_exists(t.keys_->keys().uninstall, "EstimatedSize"));
         EXPECT_FALSE(jobs_test::value_exists(t.keys_->keys().uninstall, "NoRepair"));
         EXPECT_FALSE(jobs_test::read_text(t.keys_->keys().product, ""));
         EXPECT_FALSE(jobs_test::read_text(t.keys_->keys().run, "Vorlane"));
       }},
  };

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_root(std::string("case-") + std::to_string(&c - cases.data()));
    std::unique_ptr<Fault> fault = c.arrange ? c.arrange(*this) : nullptr;
    const std::string folder = c.folder_text.empty() ? dir_ : c.folder_text;

    RecordingSink sink;
    Result<void> failed = run_install(sink, folder, true, true, options_);
    ASSERT_FALSE(failed);
    if (c.cause) {
      EXPECT_EQ(failed.error().rfind(c.error, 0), 0u) << failed.error();
      EXPECT_GT(failed.error().size(), c.error.size() + c.ends_with.size()) << "no cause";
      if (!c.ends_with.empty()) {
        EXPECT_TRUE(failed.error().ends_with(c.ends_with)) << failed.error();
      }
    } else {
      EXPECT_EQ(failed.error(), c.error);
    }
    std::vector<int> percents = sink.percents();
    ASSERT_FALSE(percents.empty());
    if (c.last_percent == 13) {
      EXPECT_GE(percents.back(), 12);
      EXPECT_LE(percents.back(), 82);
    } else {
      EXPECT_EQ(percents.back(), c.last_percent);
    }
    if (c.check) c.check(*this);

    // With the fault gone, the same install succeeds.
    if (fault) fault->clear();
    if (c.folder_text.empty()) {
      RecordingSink rerun;
      Result<void> ok = run_install(rerun, dir_, true, true, options_);
      ASSERT_TRUE(ok) << ok.error();
      EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_SMALL_PAYLOAD_FILE));
      EXPECT_FALSE(fs::exists(tmp_));
      EXPECT_EQ(rerun.percents().back(), 100);
    }
  }
}

// A sink whose sends fail, as when no page is left to receive the events: every send of the
// named events throws. It notes each attempt.
class FailingSink : public EventSink {
 public:
  explicit FailingSink(std::vector<std::string> failing) : failing_(std::move(failing)) {}

  void emit(std::string_view event, const std::string& json) override {
    {
      std::lock_guard lock(mutex_);
      attempts_.push_back({std::string(event), nlohmann::json::parse(json), json});
      changed_.notify_all();
    }
    if (std::find(failing_.begin(), failing_.end(), event) != failing_.end())
      throw std::runtime_error("no page to receive " + std::string(event));
  }

  // Every attempt once "setup-done" was attempted, or nothing after the timeout.
  std::optional<std::vector<jobs_test::Event>> wait_done() {
    std::unique_lock lock(mutex_);
    const bool got = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return std::any_of(attempts_.begin(), attempts_.end(),
                         [](const jobs_test::Event& e) { return e.name == "setup-done"; });
    });
    if (!got) return std::nullopt;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // anything that follows
    lock.lock();
    return attempts_;
  }

 private:
  std::vector<std::string> failing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<jobs_test::Event> attempts_;
};

// A send that fails changes nothing: both jobs do all their work, try every report, and end
// with their one "setup-done"; a failing "setup-done" does not take the program down.
TEST_F(InstallJob, SendsThatFailChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> failing;
  };
  const Case cases[] = {
      {"progress cannot be sent", {"setup-progress"}},
      {"nothing can be sent", {"setup-progress", "setup-done"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_root(std::string("sends-") + std::to_string(&c - cases));
    auto installing = std::make_shared<FailingSink>(c.failing);
    start_job_thread(installing, MSG_START_INSTALL_FAILED, [this](EventSink& sink) {
      return run_install(sink, dir_, true, true, options_);
    });
    std::optional<std::vector<jobs_test::Event>> installed = installing->wait_done();
    ASSERT_TRUE(installed) << "no setup-done";
    EXPECT_EQ(installed->back().raw, R"({"ok":true,"error":null})");
    EXPECT_EQ(installed->front().payload["percent"], 5);
    EXPECT_EQ((*installed)[installed->size() - 2].payload["percent"], 100);
    EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_SMALL_PAYLOAD_FILE));
    expect_shortcut(start_menu_link());
    expect_shortcut(desktop_link());
    EXPECT_EQ(jobs_test::read_text(keys_->keys().run, "Vorlane"), "\"" + exe_ + "\" --autostart");

    auto uninstalling = std::make_shared<FailingSink>(c.failing);
    UninstallOptions options;
    options.registry = keys_->keys();
    start_job_thread(uninstalling, MSG_START_UNINSTALL_FAILED,
                     [this, options](EventSink& sink) { return run_uninstall(sink, dir_, true, options); });
    std::optional<std::vector<jobs_test::Event>> uninstalled = uninstalling->wait_done();
    ASSERT_TRUE(uninstalled) << "no setup-done";
    std::vector<int> percents;
    for (const jobs_test::Event& e : *uninstalled)
      if (e.name == "setup-progress") percents.push_back(e.payload["percent"].get<int>());
    EXPECT_EQ(percents, (std::vector<int>{15, 45, 72, 90, 100}));
    EXPECT_EQ(uninstalled->back().raw, R"({"ok":true,"error":null})");
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_FALSE(fs::exists(start_menu_link()));
    EXPECT_FALSE(jobs_test::key_exists(keys_->keys().uninstall));
  }
}

// An installer that is ended in the middle of its work leaves the old program as it was,
// byte for byte; the next install succeeds.
TEST_F(InstallJob, AnInstallerEndedMidwayLeavesTheOldProgramIntact) {
  struct Case {
    const char* stop;  // where the driver stops: inside the unpack, or at the replace
    bool unpacked_whole;
  };
  const Case cases[] = {{"unpack", false}, {"replace", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    use_root(std::string("ended-at-") + c.stop);
    std::filesystem::create_directories(dir_);
    jobs_test::write_text(exe_, old_program_bytes());
    const std::string marker = at("stopped.marker");

    // The driver runs the job in a process of its own and stops at the chosen point.
    Result<ChildProcess> driver = ChildProcess::start(VL_INSTALL_DRIVER, {dir_, marker, c.stop});
    ASSERT_TRUE(driver) << driver.error();
    for (int i = 0; i < 600 && !fs::exists(marker); ++i) {
      ASSERT_FALSE(driver.value().wait(0)) << "the driver ended by itself";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(marker)) << "the driver never reached its stop";
    driver.value().kill();
    ASSERT_TRUE(driver.value().wait(5000));

    EXPECT_TRUE(jobs_test::read_file(exe_) == old_program_bytes()) << "the old program changed";
    ASSERT_TRUE(fs::exists(tmp_));
    if (c.unpacked_whole) {
      EXPECT_TRUE(jobs_test::same_file_content(tmp_, VL_PAYLOAD_UNPACKED_FILE));
    } else {
      EXPECT_LT(jobs_test::file_size(tmp_), payload_unpacked_size());
    }

    InstallOptions options;
    options.registry = keys_->keys();
    RecordingSink sink;
    Result<void> ok = run_install(sink, dir_, false, false, options);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(jobs_test::same_file_content(exe_, VL_PAYLOAD_UNPACKED_FILE));
    EXPECT_FALSE(fs::exists(tmp_));
  }
}

}  // namespace
}  // namespace vl

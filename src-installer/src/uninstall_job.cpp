#include "uninstall_job.hpp"


#include "jobs.hpp"
#include "paths.hpp"
#include "progress.hpp"
#include "system/env.hpp"
#include "system/fs.hpp"
#include "system/fs_tree.hpp"
#include "system/process.hpp"
#include "system/registry.hpp"
#include "system/shortcut.hpp"
#include "white_space.hpp"

namespace vl {
namespace {

constexpr std::string_view OLD_PROGRAM_SUFFIX = ".old";

std::optional<std::string> data_dir_from(std::string_view variable) {
  std::optional<std::string> value = folder_var(variable);
  if (!value) return std::nullopt;
  std::string_view trimmed = trim_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return path::join(trimmed, DATA_FOLDER_NAME);
}

// The key above the product key ("Software\Vorlane" for "Software\Vorlane\Vorlane").
std::string parent_key(std::string_view key) {
  std::size_t at = key.rfind('\\');
  return std::string(at == std::string_view::npos ? key : key.substr(0, at));
}

void delete_if_exists(const std::string& file) {
  if (fs::exists(file)) (void)fs::delete_file(file);
}

void remove_shortcuts_and_entries(const RegistryKeys& keys) {
  if (std::optional<std::string> link = desktop_shortcut_path()) (void)fs::delete_file(*link);
  if (std::optional<std::string> link = start_menu_shortcut_path()) (void)fs::delete_file(*link);
  if (std::optional<std::string> programs = known_folder_path(KnownFolder::Programs)) {
    std::string folder = path::join(*programs, START_MENU_FOLDER_NAME);
    if (fs::is_directory(folder)) (void)fs::remove_tree(folder);
  }
  if (Result<reg::Key> run = reg::Key::open(reg::Hive::CurrentUser, keys.run, reg::KEY_WRITE_ACCESS))
    (void)run.value().delete_value(RUN_VALUE);
  (void)reg::delete_tree(reg::Hive::CurrentUser, keys.uninstall);
  (void)reg::delete_tree(reg::Hive::CurrentUser, parent_key(keys.product));
}

}  // namespace

DataDirs data_dirs() { return {data_dir_from("APPDATA"), data_dir_from("LOCALAPPDATA")}; }

Result<void> run_uninstall(EventSink& sink, std::string_view installDir, bool deleteData,
                           const UninstallOptions& options) {
  // Every file name below is formed inside this folder: without an absolute folder they
  // would point somewhere else entirely.
  if (installDir.empty() || !path::is_absolute(installDir))
    return Err(std::string(MSG_UNINSTALL_DIR_INVALID));
  const std::string dir(installDir);

  emit_progress(sink, 15, "停止运行中的进程", "确保主程序与托盘服务已退出");
  terminate_running_app();

  emit_progress(sink, 45, "清理快捷方式与注册表", "移除桌面、开始菜单与开机自启项");
  remove_shortcuts_and_entries(options.registry);

  emit_progress(sink, 72, "删除程序文件", "移除 Vorlane 可执行文件");
  const std::string exe = path::join(dir, PROGRAM_FILE_NAME);
  const std::string old_exe = exe + std::string(OLD_PROGRAM_SUFFIX);
  if (fs::exists(exe)) {
    if (Result<void> removed = fs::delete_file(exe); !removed)
      return Err(std::string(MSG_DELETE_PROGRAM_FAILED) + removed.error());
  }
  delete_if_exists(old_exe);
  delete_if_exists(path::join(dir, "uninstall.exe"));
  if (fs::exists(dir)) (void)fs::remove_empty_dir(dir);

  if (deleteData) {
    emit_progress(sink, 90, "清除本地数据", "删除配置、词典、历史记录与缓存");
    DataDirs data = data_dirs();
    if (data.roaming && fs::exists(*data.roaming)) (void)fs::remove_tree(*data.roaming);
    if (data.local && fs::exists(*data.local)) (void)fs::remove_tree(*data.local);
  }
  if (std::optional<std::string> local = data_dirs().local) {
    std::string updates = path::join(*local, UPDATES_FOLDER_NAME);
    if (fs::exists(updates)) (void)fs::remove_tree(updates);
  }
  (void)fs::delete_file(old_exe);

  emit_progress(sink, 100, "卸载已完成", "Vorlane 已从您的设备移除");
  return Ok();
}

void start_uninstall(EventSinkPtr sink, std::string installDir, bool deleteData) {
  std::string dir(trim_white_space(installDir));
  start_job_thread(std::move(sink), MSG_START_UNINSTALL_FAILED,
                   [dir = std::move(dir), deleteData](EventSink& s) {
                     return run_uninstall(s, dir, deleteData);
                   });
}

}  // namespace vl

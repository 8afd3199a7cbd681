#pragma once
// The uninstall job: stop running copies, remove the shortcuts, the registry entries, the
// program files and, on request, the user's data; the update folder always goes.

#include <optional>
#include <string>
#include <string_view>

#include "events.hpp"
#include "registry_entries.hpp"
#include "result.hpp"

namespace vl {

inline constexpr std::string_view DATA_FOLDER_NAME = "com.vorlane.app";
inline constexpr std::string_view UPDATES_FOLDER_NAME = "updates";
inline constexpr std::string_view START_MENU_FOLDER_NAME = "Vorlane";

// "{}" is the file system's description of the failure.
inline constexpr std::string_view MSG_DELETE_PROGRAM_FAILED = "无法删除主程序文件（可能仍被占用）: ";
// An empty or relative folder: nothing is removed.
inline constexpr std::string_view MSG_UNINSTALL_DIR_INVALID = "安装目录无效，已取消卸载";
inline constexpr std::string_view MSG_START_UNINSTALL_FAILED = "无法启动卸载任务: ";

struct UninstallOptions {
  // Where the entries live; the product key's parent key goes as a whole.
  RegistryKeys registry = default_registry_keys();
};

// The roaming (APPDATA) and local (LOCALAPPDATA) data folders "com.vorlane.app"; a folder is
// absent when its variable is unset, not valid Unicode, or blank.
struct DataDirs {
  std::optional<std::string> roaming;
  std::optional<std::string> local;
};
DataDirs data_dirs();

// Runs every step on the folder as given (start_uninstall trims it). Only a main program
// file that cannot be deleted stops it; an empty or relative folder is refused before
// anything happens.
Result<void> run_uninstall(EventSink& sink, std::string_view installDir, bool deleteData,
                           const UninstallOptions& options = {});

}  // namespace vl

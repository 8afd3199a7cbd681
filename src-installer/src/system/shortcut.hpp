#pragma once
// The product's shortcuts: where the Start-menu and desktop shortcuts lie, and writing one.
//
// Windows: the known folders (SHGetKnownFolderPath) and shell links (IShellLinkW). Linux: the
// XDG folders and freedesktop desktop entries: the desktop folder is $XDG_DESKTOP_DIR, else
// the XDG_DESKTOP_DIR line of user-dirs.dirs in $XDG_CONFIG_HOME (or ~/.config), else
// ~/Desktop; the Programs folder is $XDG_DATA_HOME/applications (or
// ~/.local/share/applications). A shortcut there is "Vorlane.desktop".

#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vl {

inline constexpr std::string_view SHORTCUT_NAME = "Vorlane";
#ifdef _WIN32
inline constexpr std::string_view SHORTCUT_EXTENSION = ".lnk";
#else
inline constexpr std::string_view SHORTCUT_EXTENSION = ".desktop";
#endif
// The description the install job gives its shortcuts.
inline constexpr std::string_view SHORTCUT_DESCRIPTION = "Vorlane — AI 语音输入";

// Messages of create_shortcut; each is followed by the cause.
inline constexpr std::string_view MSG_SHORTCUT_DIR = "创建快捷方式目录失败: ";
inline constexpr std::string_view MSG_SHORTCUT_CREATE = "创建快捷方式对象失败: ";
inline constexpr std::string_view MSG_SHORTCUT_SET_PATH = "设置快捷方式目标失败: ";
inline constexpr std::string_view MSG_SHORTCUT_SET_WORKDIR = "设置快捷方式工作目录失败: ";
inline constexpr std::string_view MSG_SHORTCUT_SET_DESCRIPTION = "设置快捷方式描述失败: ";
inline constexpr std::string_view MSG_SHORTCUT_SET_ICON = "设置快捷方式图标失败: ";
inline constexpr std::string_view MSG_SHORTCUT_PERSIST = "获取 IPersistFile 接口失败: ";
inline constexpr std::string_view MSG_SHORTCUT_SAVE = "保存快捷方式失败: ";

enum class KnownFolder { Desktop, Programs };

// The folder's path; none when it cannot be found or its path is not valid Unicode.
std::optional<std::string> known_folder_path(KnownFolder folder);

// The shortcut file in the desktop / Start-menu Programs folder; none without the folder.
std::optional<std::string> desktop_shortcut_path();
std::optional<std::string> start_menu_shortcut_path();

// Writes a shortcut at link_path to target, with the working folder, the description and
// the target as its icon (index 0). Creates missing parent folders of link_path first.
Result<void> create_shortcut(const std::string& link_path, const std::string& target,
                             const std::string& working_dir, const std::string& description);

// What a shortcut file holds (read back by the tests).
struct ShortcutInfo {
  std::string target;
  std::string working_dir;
  std::string description;
  std::string icon_path;
  int icon_index = 0;
};
Result<ShortcutInfo> read_shortcut(const std::string& link_path);

}  // namespace vl

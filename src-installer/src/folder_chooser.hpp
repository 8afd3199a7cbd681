#pragma once
// The install-folder chooser behind the page's "browse" button: the folder dialog opened at
// what the user typed, and the chosen folder brought to a folder named Vorlane.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "system/dialogs.hpp"

namespace vl {

inline constexpr std::string_view PICK_FOLDER_TITLE = "选择 Vorlane 安装位置";

inline constexpr std::string_view PICKER_CREATE_FAILED = "无法打开文件夹选择器: ";
inline constexpr std::string_view PICKER_GET_OPTIONS_FAILED = "读取选择器选项失败: ";
inline constexpr std::string_view PICKER_SET_OPTIONS_FAILED = "设置选择器选项失败: ";
inline constexpr std::string_view PICKER_SHOW_FAILED = "打开文件夹选择框失败: ";
inline constexpr std::string_view PICKER_GET_RESULT_FAILED = "获取所选路径失败: ";
inline constexpr std::string_view PICKER_DISPLAY_NAME_FAILED = "读取路径名称失败: ";
inline constexpr std::string_view PICKER_CONVERT_FAILED = "路径编码转换失败: ";
// The blocking work that runs the dialog could not run or did not end normally.
inline constexpr std::string_view PICKER_TASK_FAILED = "目录选择器执行失败: ";

// Which path rules a function follows: the build's own, or those of the other system (so
// that the Windows rules are tested in the linux build too).
enum class PathRules { Windows, Posix };
#ifdef _WIN32
inline constexpr PathRules NATIVE_PATH_RULES = PathRules::Windows;
#else
inline constexpr PathRules NATIVE_PATH_RULES = PathRules::Posix;
#endif

// The chosen folder as the answer names it: unchanged when its last component (trailing
// separators ignored) is "vorlane" in any ASCII letter case, otherwise with "Vorlane" joined
// to it. A root has no last component.
std::string normalize_picked_folder(std::string_view folder,
                                    PathRules rules = NATIVE_PATH_RULES);

// Where the dialog opens for the folder field's text: the text itself (white space trimmed,
// quotes kept) when it names a directory, else its parent when that is one, else nowhere.
using IsDirectory = std::function<bool(const std::string&)>;
std::optional<std::string> choose_start_folder(std::string_view text, const IsDirectory& is_directory,
                                               PathRules rules = NATIVE_PATH_RULES);
// The same against the real file system.
std::optional<std::string> choose_start_folder(std::string_view text);

// The chooser: nullopt when the user cancelled, the normalised folder when one was chosen,
// or the error text the page shows. Runs on a blocking worker, never on the UI thread.
Result<std::optional<std::string>> pick_folder(sys::NativeWindow owner, std::string_view start_text);

// The page's error text for a failed dialog step.
std::string folder_dialog_error_text(sys::FolderDialogStep step, std::string_view cause);

}  // namespace vl

#pragma once
// The install folder: checking the folder the user typed or picked, and the proposed default.

#include <string>
#include <string_view>

#include "result.hpp"

namespace vl {

inline constexpr std::string_view MSG_INSTALL_DIR_EMPTY = "请选择有效的安装目录";
inline constexpr std::string_view MSG_INSTALL_DIR_NOT_ABSOLUTE = "安装路径必须为绝对路径";
inline constexpr std::string_view MSG_INSTALL_DIR_IS_ROOT =
    "不能直接安装到磁盘根目录，请选择或新建子目录";
inline constexpr std::string_view MSG_INSTALL_DIR_UNREACHABLE = "无法访问所选磁盘或路径";
// {} = the OS error text.
inline constexpr std::string_view MSG_INSTALL_DIR_NOT_WRITABLE =
    "当前目录没有写入权限（{}），请选择用户目录或其他文件夹";

// The probe file's name before the process id.
inline constexpr std::string_view WRITE_PROBE_PREFIX = ".vorlane_write_test_";

// The folder text as the user typed or pasted it, cleaned: white space, then double quotes,
// then white space removed at both ends. Quotes and blanks inside stay.
std::string_view clean_install_dir_text(std::string_view text);

// Cleans the text (clean_install_dir_text), checks it and proves that a file can be written
// at the nearest existing place on the path.
// Returns the cleaned text, or one of the messages above. Creates nothing that stays.
Result<std::string> validate_install_path(std::string_view text);

// The folder "Vorlane" in LOCALAPPDATA (trimmed), else in the fallback folder
// (C:\Users\Public on Windows; the XDG data folder on Linux). Never fails.
std::string default_install_dir();

}  // namespace vl

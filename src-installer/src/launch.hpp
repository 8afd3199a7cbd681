#pragma once
// Starting the installed app at the end of an installation ("立即启动").

#include <string>
#include <string_view>

#include "result.hpp"

namespace vl {

inline constexpr std::string_view APP_PROGRAM_FILE = "vorlane.exe";
inline constexpr std::string_view LAUNCH_FAILED = "启动 Vorlane 失败: ";

// The program file in the folder text the page sent: the text cleaned as the install check
// cleans it (white space, double quotes, white space at both ends), then "vorlane.exe" added
// as its next component (a bare drive "C:" gives "C:vorlane.exe").
std::string installed_app_path(std::string_view install_dir);

// Starts the program with no arguments, its own folder as working folder, the installer's
// environment and standard handles, and does not wait for it. The error is
// "启动 Vorlane 失败: " with the system's description of why it could not start.
Result<void> launch_installed_app(const std::string& program);

}  // namespace vl

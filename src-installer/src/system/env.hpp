#pragma once
// Environment variables.

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The variable's value; nullopt when it is unset or not valid Unicode.
std::optional<std::string> env_var(std::string_view name);

// Sets (or with nullopt removes) a variable of this process. For tests and nothing else.
bool set_env_var(std::string_view name, const std::optional<std::string>& value);

// A Windows folder variable ("LOCALAPPDATA", "APPDATA"). On Windows exactly env_var(name).
// On Linux env_var(name) when set, otherwise the XDG equivalent: LOCALAPPDATA ->
// $XDG_DATA_HOME or ~/.local/share, APPDATA -> $XDG_CONFIG_HOME or ~/.config.
// Callers trim the value themselves.
std::optional<std::string> folder_var(std::string_view name);

#ifndef _WIN32
// The XDG equivalent of a Windows folder variable alone (see folder_var).
std::optional<std::string> xdg_folder(std::string_view windows_name);
#endif

}  // namespace vl

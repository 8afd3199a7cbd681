// Shortcuts on Linux: freedesktop desktop entries in the XDG folders (see shortcut.hpp).
//
// The program path goes into Exec as one quoted argument: inside double quotes the
// characters " ` $ and \ get a backslash, "%" is doubled (it would start a field code),
// and the whole value is then written with the string escapes of the format (\\ \n \t \r),
// so that any path, with blanks, quotes or dollar signs, starts exactly that program.

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "paths.hpp"
#include "system/env.hpp"
#include "system/error_text.hpp"
#include "system/fs.hpp"
#include "system/shortcut.hpp"

namespace vl {
namespace {

std::optional<std::string> non_empty_env(std::string_view name) {
  std::optional<std::string> value = env_var(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a line XDG_DESKTOP_DIR="$HOME/..." or "/...".
std::optional<std::string> desktop_from_user_dirs(const std::string& home) {
  std::string config = non_empty_env("XDG_CONFIG_HOME").value_or(home + "/.config");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::size_t end = line.rfind('"');
    if (end == std::string::npos || end < key.size()) return std::nullopt;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || value[0] != '/') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// String escapes of the desktop-entry format.
std::string escape_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default: out += c;
    }
  }
  return out;
}

std::string unescape_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += c;
    }
  }
  return out;
}

// One Exec argument, quoted (before the string escapes).
std::string quote_exec_argument(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// The first Exec argument (after the string escapes were undone).
std::string first_exec_argument(std::string_view exec) {
  std::string out;
  std::size_t i = 0;
  if (exec.empty() || exec[0] != '"') {
    while (i < exec.size() && exec[i] != ' ') {
      if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
      out += exec[i++];
    }
    return out;
  }
  for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
    out += exec[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> known_folder_path(KnownFolder folder) {
  std::optional<std::string> home = non_empty_env("HOME");
  if (folder == KnownFolder::Desktop) {
    if (std::optional<std::string> dir = non_empty_env("XDG_DESKTOP_DIR")) return dir;
    if (!home) return std::nullopt;
    if (std::optional<std::string> dir = desktop_from_user_dirs(*home)) return dir;
    return *home + "/Desktop";
  }
  if (std::optional<std::string> data = non_empty_env("XDG_DATA_HOME"))
    return path::join(*data, "applications");
  if (!home) return std::nullopt;
  return *home + "/.local/share/applications";
}

Result<void> create_shortcut(const std::string& link_path, const std::string& target,
                             const std::string& working_dir, const std::string& description) {
  if (std::optional<std::string> parent = path::parent(link_path)) {
    Result<void> made = fs::create_directories(*parent);
    if (!made) return Err(std::string(MSG_SHORTCUT_DIR) + made.error());
  }
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(SHORTCUT_NAME) +
                      "\nComment=" + escape_value(description) +
                      "\nExec=" + escape_value(quote_exec_argument(target)) +
                      "\nPath=" + escape_value(working_dir) + "\nIcon=" + escape_value(target) +
                      "\nTerminal=false\n";
  Result<void> written = fs::write_file(link_path, entry);
  if (!written) return Err(std::string(MSG_SHORTCUT_SAVE) + written.error());
  // Executable, as desktops want a launcher on the desktop to be before they start it; an
  // entry left by an earlier install is made so as well.
  if (::chmod(link_path.c_str(), 0755) != 0)
    return Err(std::string(MSG_SHORTCUT_SAVE) + os_error_text(static_cast<std::uint32_t>(errno)));
  return Ok();
}

Result<ShortcutInfo> read_shortcut(const std::string& link_path) {
  std::ifstream in(link_path);
  if (!in) return Err("读取快捷方式失败: " + link_path);
  ShortcutInfo info;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = unescape_value(std::string_view(line).substr(eq + 1));
    if (key == "Exec") info.target = first_exec_argument(value);
    else if (key == "Path") info.working_dir = value;
    else if (key == "Comment") info.description = value;
    else if (key == "Icon") info.icon_path = value;
  }
  return info;
}

}  // namespace vl

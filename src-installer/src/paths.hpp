#pragma once
// Path text rules. Installer paths are UTF-8 text: Windows-style in the windows build, POSIX
// in the linux build. The Windows rules are ours and usable in both builds (so they are
// tested everywhere); vl::path::join etc. follow the build's native rules.

#include <optional>
#include <string>
#include <string_view>

namespace vl::path {

namespace windows {

// "\" and "/" both separate components (inside a verbatim "\\?\" path only "\").
bool is_separator(char c);

enum class PrefixKind { None, Disk, Unc, Verbatim, VerbatimUnc, VerbatimDisk, Device };

// The prefix at the start of a path: a drive "C:", a UNC name "\\server\share", a verbatim
// "\\?\name", "\\?\UNC\server\share", "\\?\C:", or a device "\\.\name".
struct Prefix {
  PrefixKind kind = PrefixKind::None;
  std::size_t length = 0;  // bytes of the path the prefix takes
};
Prefix parse_prefix(std::string_view path);

// Absolute: a drive followed by a separator, or a UNC, verbatim or device prefix.
bool is_absolute(std::string_view path);

// True when some component is a name: not the prefix, the root, "." or "..".
bool has_normal_component(std::string_view path);

// The folder and the name with one backslash between them, unless the folder is empty or
// already ends in a separator (in a verbatim path only "\\" is one). A bare drive gets its
// backslash: "C:" gives "C:\name".
std::string join(std::string_view folder, std::string_view name);

// The name added to the path as its next component: as join, except that a bare drive
// takes the name without a separator ("C:" gives "C:name", relative to that drive's current
// folder), as the system reads a path typed that way.
std::string push_component(std::string_view folder, std::string_view name);

// The path without its last component ("." and ".." count as components) and without the
// separators before it; the root stays ("C:\a" -> "C:\"). nullopt when nothing but the
// prefix and root is left.
std::optional<std::string> parent(std::string_view path);

// The last component, trailing separators ignored; nullopt for a root, a bare prefix, or
// a last component "." or "..".
std::optional<std::string> file_name(std::string_view path);

}  // namespace windows

namespace posix {

bool is_separator(char c);
bool is_absolute(std::string_view path);
bool has_normal_component(std::string_view path);
std::string join(std::string_view folder, std::string_view name);
inline std::string push_component(std::string_view folder, std::string_view name) {
  return join(folder, name);
}
std::optional<std::string> parent(std::string_view path);
std::optional<std::string> file_name(std::string_view path);

}  // namespace posix

#ifdef _WIN32
namespace native = windows;
inline constexpr char preferred_separator = '\\';
#else
namespace native = posix;
inline constexpr char preferred_separator = '/';
#endif

inline bool is_separator(char c) { return native::is_separator(c); }
inline bool is_absolute(std::string_view p) { return native::is_absolute(p); }
inline bool has_normal_component(std::string_view p) { return native::has_normal_component(p); }
inline std::string join(std::string_view folder, std::string_view name) {
  return native::join(folder, name);
}
inline std::string push_component(std::string_view folder, std::string_view name) {
  return native::push_component(folder, name);
}
inline std::optional<std::string> parent(std::string_view p) { return native::parent(p); }
inline std::optional<std::string> file_name(std::string_view p) { return native::file_name(p); }

}  // namespace vl::path

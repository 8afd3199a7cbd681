#include "system/shortcut.hpp"

#include "paths.hpp"

namespace vl {

namespace {
std::optional<std::string> shortcut_in(KnownFolder folder) {
  std::optional<std::string> dir = known_folder_path(folder);
  if (!dir) return std::nullopt;
  return path::join(*dir, std::string(SHORTCUT_NAME) + std::string(SHORTCUT_EXTENSION));
}
}  // namespace

std::optional<std::string> desktop_shortcut_path() { return shortcut_in(KnownFolder::Desktop); }

std::optional<std::string> start_menu_shortcut_path() {
  return shortcut_in(KnownFolder::Programs);
}

}  // namespace vl

#include "install_path.hpp"

#include "paths.hpp"
#include "system/env.hpp"
#include "system/fs.hpp"
#include "white_space.hpp"

namespace vl {
namespace {

std::string fill(std::string_view message, const std::string& cause) {
  std::string out(message);
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, cause);
  return out;
}

}  // namespace

std::string_view clean_install_dir_text(std::string_view text) {
  return trim_white_space(trim_double_quotes(trim_white_space(text)));
}

Result<std::string> validate_install_path(std::string_view text) {
  const std::string cleaned(clean_install_dir_text(text));
  if (cleaned.empty()) return Err(std::string(MSG_INSTALL_DIR_EMPTY));
  if (!path::is_absolute(cleaned)) return Err(std::string(MSG_INSTALL_DIR_NOT_ABSOLUTE));
  if (!path::has_normal_component(cleaned)) return Err(std::string(MSG_INSTALL_DIR_IS_ROOT));

  // The nearest place on the path that exists.
  std::string place = cleaned;
  while (!fs::exists(place)) {
    auto up = path::parent(place);
    if (!up) return Err(std::string(MSG_INSTALL_DIR_UNREACHABLE));
    place = std::move(*up);
  }

  // Prove that a file can be written there.
  const std::string probe =
      path::join(place, std::string(WRITE_PROBE_PREFIX) + std::to_string(fs::current_process_id()));
  if (auto written = fs::write_file(probe, "ok"); !written)
    return Err(fill(MSG_INSTALL_DIR_NOT_WRITABLE, written.error()));
  (void)fs::delete_file(probe);
  return cleaned;
}

std::string default_install_dir() {
  if (auto local = env_var("LOCALAPPDATA")) {
    const std::string_view trimmed = trim_white_space(*local);
    if (!trimmed.empty()) return path::join(trimmed, "Vorlane");
  }
#ifdef _WIN32
  return path::join("C:\\Users\\Public", "Vorlane");
#else
  // The XDG data folder takes the place of the Windows fallback.
  if (auto data = xdg_folder("LOCALAPPDATA")) return path::join(*data, "Vorlane");
  return path::join("/tmp", "Vorlane");
#endif
}

}  // namespace vl

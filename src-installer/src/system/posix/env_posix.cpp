#include <cstdlib>
#include <string>

#include "system/env.hpp"
#include "system/utf.hpp"

namespace vl {

std::optional<std::string> env_var(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  std::string value(v);
  if (!is_valid_utf8(value)) return std::nullopt;
  return value;
}

bool set_env_var(std::string_view name, const std::optional<std::string>& value) {
  const std::string n(name);
  return (value ? ::setenv(n.c_str(), value->c_str(), 1) : ::unsetenv(n.c_str())) == 0;
}

std::optional<std::string> folder_var(std::string_view name) {
  if (auto v = env_var(name)) return v;
  return xdg_folder(name);
}

std::optional<std::string> xdg_folder(std::string_view name) {
  const char* xdg = nullptr;
  const char* below_home = nullptr;
  if (name == "LOCALAPPDATA") {
    xdg = "XDG_DATA_HOME";
    below_home = "/.local/share";
  } else if (name == "APPDATA") {
    xdg = "XDG_CONFIG_HOME";
    below_home = "/.config";
  } else {
    return std::nullopt;
  }
  if (auto v = env_var(xdg); v && !v->empty() && v->front() == '/') return v;
  if (auto home = env_var("HOME"); home && !home->empty()) return *home + below_home;
  return std::nullopt;
}

}  // namespace vl

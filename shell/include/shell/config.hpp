#pragma once
// What an application tells the shell before it runs: identity, windows, package
// information and the default window icon.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// One window that the shell creates when its event loop starts.
struct WindowConfig {
  std::string label;         // unique, case-sensitive
  std::string url;           // path relative to the asset origin, e.g. "index.html"
  std::string title;
  double width = 800;        // inner size in logical pixels
  double height = 600;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;         // take the focus when shown
  bool zoom_hotkeys = false; // page zoom by keyboard and wheel
  std::optional<Rgba> background;
};

struct AppConfig {
  std::string identifier;    // reverse-domain name; names the per-user data folder
  std::string product_name;
  std::string version;
  std::vector<WindowConfig> windows;
  std::optional<std::string> content_security_policy;  // none: no header is sent
};

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
  static std::optional<SemVer> parse(std::string_view text);
  bool operator==(const SemVer&) const = default;
};

struct PackageInfo {
  std::string product_name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An RGBA image: 4 bytes per pixel (red, green, blue, alpha), rows from top to bottom.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The shell's own version.
std::string_view shell_version();

}  // namespace shell

// Stand-ins for the window commands until their real bodies land.

#include "window_commands.hpp"

namespace vl {

// Same order as the full body, with the look applied before show and focus; the results of the
// three window calls are not checked.
void show_setup_window(shell::Window window) {
  apply_window_theme(window);
  window.show();
  window.set_focus();
}

void minimize_setup_window(shell::Window window) { window.minimize(); }

vl::Result<void> launch_app(shell::AppHandle app, std::string_view installDir) {
  return Err("launch_app: not implemented");
}

void pick_install_dir(shell::Request request) {
  // Reads window and then currentDir, so a call from no window or a bad currentDir gets the same
  // rejection texts the full body gives.
  auto window = shell::read_window(request);
  if (!window) return request.responder.reject(window.error());
  auto current = shell::read_string(request, "currentDir");
  if (!current) return request.responder.reject(current.error());
  request.responder.reject("pick_install_dir: not implemented");
}

void apply_window_theme(shell::Window window) {
  // Same components as SETUP_BACKGROUND. The web view is coloured only when the window took the
  // colour.
  constexpr shell::Rgba kBackground{10, 10, 11, 255};
  if (window.set_background_color(kBackground)) window.set_webview_background_color(kBackground);
}

bool webview2_runtime_present() { return true; }

}  // namespace vl

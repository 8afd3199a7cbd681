// The bodies of the window commands, the set-up look and the folder chooser's task, on the
// shell's window, application and request types.

#include "window_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "folder_chooser.hpp"
#include "launch.hpp"
#include "system/dwm.hpp"
#include "window_theme.hpp"

namespace vl {
namespace {

#ifdef _WIN32
// The web-view kind the shell reports on this platform; only a web view of this kind has its
// pointer passed to disable_default_context_menu, and any other kind keeps its own menu.
constexpr auto NATIVE_WEBVIEW_KIND = shell::NativeWebView::Kind::WebView2Controller;
#else
constexpr auto NATIVE_WEBVIEW_KIND = shell::NativeWebView::Kind::WebKitGtk;
#endif

// The look's steps on a shell window.
class ShellWindowLook final : public ThemeTarget {
 public:
  // Each step below works on this one window, moved in by apply_window_theme.
  explicit ShellWindowLook(shell::Window window) : window_(std::move(window)) {}

  void disable_context_menu() override {
    (void)window_.with_webview([](shell::NativeWebView webview) {
      if (webview.kind == NATIVE_WEBVIEW_KIND) disable_default_context_menu(webview.pointer);
    });
  }
  bool set_window_background(Rgba c) override {
    // Copies the four components into the shell's colour type; apply_theme reads the bool and
    // colours the web view only after the window took the colour.
    return window_.set_background_color(shell::Rgba{c.r, c.g, c.b, c.a});
  }
  bool set_webview_background(Rgba c) override {
    return window_.set_webview_background_color(shell::Rgba{c.r, c.g, c.b, c.a});
  }
  void* win32_window() override {
    auto handle = window_.native_handle();
    // No handle, or a handle of another kind, gives null, and apply_theme then skips both DWM
    // steps.
    if (!handle || handle->kind != shell::NativeWindowHandle::Kind::Win32) return nullptr;
    return handle->pointer;
  }
  std::int32_t set_dwm_attribute(void* hwnd, std::uint32_t attribute, std::int32_t value) override {
    return sys::set_dwm_attribute(hwnd, attribute, value);
  }

 private:
  shell::Window window_;
};

}  // namespace

void apply_window_theme(shell::Window window) {
  // The adapter lives only for this call, so apply_theme must finish with it before it goes out of
  // scope.
  ShellWindowLook look(std::move(window));
  apply_theme(look);
}

void show_setup_window(shell::Window window) {
  // The look goes on before show, so the window first appears already dark and without the default
  // menu.
  apply_window_theme(window);
  (void)window.show();
  (void)window.set_focus();
}

void minimize_setup_window(shell::Window window) { (void)window.minimize(); }

vl::Result<void> launch_app(shell::AppHandle app, std::string_view installDir) {
  // A failure to start is returned unchanged, and the app keeps running.
  auto started = launch_installed_app(installed_app_path(installDir));
  if (!started) return started;
  // The exit is asked for only after the program has started.
  app.exit(0);
  return Ok();
}

void pick_install_dir(shell::Request request) {
  auto window = shell::read_window(request);
  // The window is read first, so a call from no window is refused before currentDir is looked at;
  // each failure answers the page and ends the body.
  if (!window) return request.responder.reject(window.error());
  auto current = shell::read_string(request, "currentDir");
  if (!current) return request.responder.reject(current.error());

  // The dialog's owner; without it the dialog still opens, just not tied to the window.
  sys::NativeWindow owner = nullptr;
  // Only the raw pointer goes to the worker; a null owner is allowed.
  if (auto handle = window.value().native_handle()) owner = handle->pointer;

  std::string start_text = std::move(current).value();
  // block_on runs pick_folder on a worker of the pool and waits for it; the lambda owns its copy
  // of the start text. The outer Result says whether the task itself ran.
  auto picked = request.app.tasks().block_on<Result<std::optional<std::string>>>(
      [owner, start_text = std::move(start_text)] { return pick_folder(owner, start_text); });
  if (!picked) {
    // A failed task answers PICKER_TASK_FAILED followed by its error text, while the chooser's own
    // errors below go to the page as they are.
    return request.responder.reject(std::string(PICKER_TASK_FAILED) + picked.error());
  }
  auto& outcome = picked.value();
  if (!outcome) return request.responder.reject(outcome.error());
  // A cancelled dialog answers null, and a chosen folder answers its path as a string.
  if (!outcome.value()) return request.responder.resolve(nullptr);
  request.responder.resolve(*outcome.value());
}

}  // namespace vl

#pragma once
// The shell: an application built from a Context, its windows, the requests that pages send
// through the bridge, events to pages, a task pool and the UI thread.
//
// Threads: the thread that calls AppBuilder::run becomes the UI thread. Window operations
// may be called from any thread: off the UI thread they are carried to it and waited for, and
// they fail (false / none) once the window or the event loop is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access.hpp"
#include "shell/assets.hpp"
#include "shell/config.hpp"
#include "shell/result.hpp"

namespace shell {

namespace detail {
struct AppCore;
struct ResponderState;
}  // namespace detail

class WindowBackend;
class Backend;

// A platform window handle: GtkWindow* on GTK, HWND on Windows.
struct NativeWindowHandle {
  enum class Kind { Gtk, Win32 };
  Kind kind;
  void* pointer;
};

// A platform web view: WebKitWebView* on GTK, ICoreWebView2Controller* on Windows.
struct NativeWebView {
  enum class Kind { WebKitGtk, WebView2Controller };
  Kind kind;
  void* pointer;
};

// Everything the shell takes from the application before the first window exists.
struct Context {
  AppConfig config;
  PackageInfo package;
  std::optional<Icon> default_icon;
  AccessTables access;
  std::unique_ptr<AssetProvider> assets;
  std::string config_dir;
};

class AppHandle;

class Window {
 public:
  Window() = default;
  const std::string& label() const { return label_; }
  bool alive() const;

  // Each reports whether it was carried out.
  bool show() const;
  bool hide() const;
  bool set_focus() const;
  bool minimize() const;
  bool close() const;
  bool toggle_maximize() const;
  bool start_dragging() const;
  bool set_background_color(Rgba color) const;
  bool set_webview_background_color(Rgba color) const;
  std::optional<std::string> title() const;
  bool is_visible() const;

  // The platform window. From another thread the UI thread is asked and waited for; none when
  // the window or the event loop is gone.
  std::optional<NativeWindowHandle> native_handle() const;
  // Runs `fn` with the platform web view on the UI thread (at once when called there, else
  // posted). False when refused: no web view, window gone, loop gone.
  bool with_webview(std::function<void(NativeWebView)> fn) const;

  AppHandle app() const;

 private:
  friend struct detail::AppCore;
  Window(std::shared_ptr<detail::AppCore> core, std::weak_ptr<WindowBackend> impl,
         std::string label)
      : core_(std::move(core)), impl_(std::move(impl)), label_(std::move(label)) {}
  template <class R, class F>
  std::optional<R> on_ui(F&& fn) const;
  std::shared_ptr<detail::AppCore> core_;
  std::weak_ptr<WindowBackend> impl_;
  std::string label_;
};

// Async tasks run on a small pool of workers; blocking work runs on a thread of its own, so a
// task that waits for it does not stall the other tasks.
class TaskPool {
 public:
  virtual ~TaskPool() = default;
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `work` on a blocking worker and waits for it. An exception escaping `work` fails the
  // call with the pool's description of it.
  virtual Result<void> run_blocking(std::function<void()> work) = 0;

  template <class T>
  Result<T> block_on(std::function<T()> work) {
    std::optional<T> out;
    auto done = run_blocking([&] { out.emplace(work()); });
    if (!done) return Error{done.error()};
    return std::move(*out);
  }
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  // Ends the event loop and then the process with `code`; from any thread. When the loop
  // cannot be reached the process ends at once.
  void exit(int code) const;
  // Sends a named event to every listener of every web view; from any thread. False when the
  // name is invalid or the loop is gone.
  bool emit(std::string_view event, const nlohmann::json& payload) const;
  // The same with the payload as a JSON text, sent exactly as written; false when the text is
  // not JSON.
  bool emit_json(std::string_view event, std::string_view payload_json) const;
  // The same, only to the web view / window with that label.
  bool emit_to(std::string_view label, std::string_view event,
               const nlohmann::json& payload) const;
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;

  bool is_ui_thread() const;
  // Posts `fn` to the UI thread; false when the loop is gone.
  bool run_on_ui(std::function<void()> fn) const;
  // Runs `fn` on the UI thread and waits; false when it could not run there.
  bool run_on_ui_and_wait(std::function<void()> fn) const;

  TaskPool& tasks() const;
  const AppConfig& config() const;
  const PackageInfo& package() const;
  const AssetProvider* assets() const;

  bool valid() const { return core_ != nullptr; }
  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<detail::AppCore> core_;
};

// Answers one page call exactly once. Later answers are ignored. A responder dropped without
// an answer rejects the call (or does nothing when the shell answers in its place).
class Responder {
 public:
  using Deliver = std::function<void(bool ok, nlohmann::json value)>;
  Responder() = default;
  // `command` names the call in the error of a dropped responder.
  explicit Responder(Deliver deliver, std::string command = {});
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(nlohmann::json value);
  void reject(nlohmann::json value);
  // Resolves with a JSON text exactly as written (key order kept); a text that is not JSON
  // rejects the call instead.
  void resolve_json_text(std::string text);
  bool answered() const;
  const std::shared_ptr<detail::ResponderState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::ResponderState> state_;
};

// One call from a page, handed to the application's command handler by value.
struct Request {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  AppHandle app;
  std::optional<Window> window;  // the window that holds the calling web view
  std::string webview_label;
  Responder responder;
  std::vector<CommandGrant> grants;
};

// Argument readers, with the shell's errors.
std::string missing_key_error(std::string_view command, std::string_view key);
std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view description);
std::string no_window_error(std::string_view command);
std::string command_not_found_error(std::string_view command);

Result<std::string> read_string(const Request& request, std::string_view key);
Result<bool> read_bool(const Request& request, std::string_view key);
Result<Window> read_window(const Request& request);
AppHandle read_app(const Request& request);

// True when the handler took the request (answered, or will answer); false leaves it to the
// shell, which rejects with command_not_found_error.
using CommandHandler = std::function<bool(Request)>;
using SetupHook = std::function<Result<void>(AppHandle&)>;

class AppBuilder {
 public:
  AppBuilder& setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }

  // Builds the shell, creates the configured windows when the loop starts, calls the set-up
  // hook and runs the event loop on this thread. When the loop ends, the process ends with the
  // requested exit code. Returns only when the shell cannot be built or started.
  Error run(Context context);

 private:
  SetupHook setup_;
  CommandHandler handler_;
};

}  // namespace shell

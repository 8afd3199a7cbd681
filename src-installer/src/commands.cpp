#include "commands.hpp"

#include "jobs.hpp"
#include "records.hpp"
#include "setup_state.hpp"
#include "window_commands.hpp"

namespace vl {

namespace {

class ShellEventSink final : public EventSink {
 public:
  explicit ShellEventSink(shell::AppHandle app) : app_(std::move(app)) {}
  void emit(std::string_view event, const std::string& json_payload) override {
    // Sent as written: the records keep their field order.
    app_.emit_json(event, json_payload);
  }

 private:
  shell::AppHandle app_;
};

}  // namespace

EventSinkPtr make_shell_event_sink(shell::AppHandle app) {
  return std::make_shared<ShellEventSink>(std::move(app));
}

bool dispatch_command(shell::Request request) {
  const std::string command = request.command;
  auto& responder = request.responder;

  if (command == "get_setup_state") {
    std::string text = serialize_setup_state(get_setup_state());
    if (!nlohmann::json::accept(text))
      responder.reject("failed to write the setup state as JSON");
    else
      responder.resolve_json_text(std::move(text));
    return true;
  }
  if (command == "show_setup_window" || command == "minimize_setup_window") {
    auto window = shell::read_window(request);
    if (!window) return responder.reject(window.error()), true;
    if (command == "show_setup_window")
      show_setup_window(std::move(window).value());
    else
      minimize_setup_window(std::move(window).value());
    responder.resolve(nullptr);
    return true;
  }
  if (command == "close_setup_window") {
    auto app = shell::read_app(request);
    app.exit(0);
    responder.resolve(nullptr);
    return true;
  }
  if (command == "pick_install_dir") {
    auto app = request.app;
    app.tasks().spawn([request = std::make_shared<shell::Request>(std::move(request))]() mutable {
      pick_install_dir(std::move(*request));
    });
    return true;
  }
  if (command == "start_install") {
    auto app = shell::read_app(request);
    auto dir = shell::read_string(request, "installDir");
    if (!dir) return responder.reject(dir.error()), true;
    auto desktop = shell::read_bool(request, "createDesktopShortcut");
    if (!desktop) return responder.reject(desktop.error()), true;
    auto autostart = shell::read_bool(request, "autostart");
    if (!autostart) return responder.reject(autostart.error()), true;
    start_install(make_shell_event_sink(app), std::move(dir).value(), desktop.value(),
                  autostart.value());
    responder.resolve(nullptr);
    return true;
  }
  if (command == "start_uninstall") {
    auto app = shell::read_app(request);
    auto dir = shell::read_string(request, "installDir");
    if (!dir) return responder.reject(dir.error()), true;
    auto delete_data = shell::read_bool(request, "deleteData");
    if (!delete_data) return responder.reject(delete_data.error()), true;
    start_uninstall(make_shell_event_sink(app), std::move(dir).value(), delete_data.value());
    responder.resolve(nullptr);
    return true;
  }
  if (command == "launch_app") {
    auto app = shell::read_app(request);
    auto dir = shell::read_string(request, "installDir");
    if (!dir) return responder.reject(dir.error()), true;
    auto launched = launch_app(app, dir.value());
    if (launched)
      responder.resolve(nullptr);
    else
      responder.reject(launched.error());
    return true;
  }
  return false;
}

}  // namespace vl

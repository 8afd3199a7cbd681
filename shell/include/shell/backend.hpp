#pragma once
// What a platform backend implements for each of its windows. All calls arrive on the UI
// thread. Also used by tests, which give the shell windows of their own.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "shell/config.hpp"

namespace shell {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual const std::string& label() const = 0;
  virtual const WindowConfig& config() const = 0;

  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool set_focus() = 0;
  virtual bool minimize() = 0;
  virtual bool close() = 0;
  virtual bool toggle_maximize() = 0;
  virtual bool start_dragging() = 0;
  virtual bool set_background_color(Rgba color) = 0;
  virtual bool set_webview_background_color(Rgba color) = 0;
  virtual std::string title() const = 0;
  virtual std::optional<NativeWindowHandle> native_handle() const = 0;
  virtual std::optional<NativeWebView> native_webview() const = 0;

  // Runs a script in the window's page; dropped when the page is gone.
  virtual void eval_script(const std::string& script) = 0;

  // A live property of the window by name ("is_visible", "is_minimized", "is_maximized",
  // "is_focused", "inner_size", "outer_size", "inner_position", "outer_position",
  // "scale_factor"); none when the backend does not know it.
  virtual std::optional<nlohmann::json> property(std::string_view name) const {
    return std::nullopt;
  }
};

}  // namespace shell

#pragma once
// A window of the test's own: records what the shell asks of it.

#include <mutex>
#include <string>
#include <vector>

#include <shell/backend.hpp>

namespace shell_test {

class FakeWindow final : public shell::WindowBackend {
 public:
  explicit FakeWindow(std::string label, bool resizable = false) {
    config_.label = std::move(label);
    config_.title = "Fake";
    config_.resizable = resizable;
  }
  const std::string& label() const override { return config_.label; }
  const shell::WindowConfig& config() const override { return config_; }
  bool show() override { return log("show"); }
  bool hide() override { return log("hide"); }
  bool set_focus() override { return log("set_focus"); }
  bool minimize() override { return log("minimize"); }
  bool close() override { return log("close"); }
  bool toggle_maximize() override { return log("toggle_maximize"); }
  bool start_dragging() override { return log("start_dragging"); }
  bool set_background_color(shell::Rgba) override { return log("background"); }
  bool set_webview_background_color(shell::Rgba) override { return log("webview_background"); }
  std::string title() const override { return config_.title; }
  std::optional<shell::NativeWindowHandle> native_handle() const override {
    return shell::NativeWindowHandle{shell::NativeWindowHandle::Kind::Gtk,
                                     const_cast<FakeWindow*>(this)};
  }
  std::optional<shell::NativeWebView> native_webview() const override { return std::nullopt; }
  void eval_script(const std::string& script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  bool log(const char* what) {
    std::lock_guard lock(mutex_);
    calls_.push_back(what);
    return true;
  }
  shell::WindowConfig config_;
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  std::vector<std::string> calls_;
};

}  // namespace shell_test

#pragma once
// An application without a platform window system, for tests: the test thread is the UI
// thread, posted work runs when the test drains the queue, and windows are the test's own.

#include <memory>
#include <string_view>

#include "shell/app.hpp"
#include "shell/backend.hpp"

namespace shell {

class HeadlessApp {
 public:
  explicit HeadlessApp(Context context, CommandHandler handler = {});
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  AppHandle handle() const;
  Window add_window(std::shared_ptr<WindowBackend> window);
  void remove_window(std::string_view label);

  // Delivers one bridge message as the page at `url` in window `label` would send it.
  void post_message(std::string_view label, std::string_view url, std::string_view message);
  // The address prefix of the shell's local origin.
  std::string local_origin() const;

  // Runs posted UI work until the queue is empty; returns how much ran.
  int drain();
  // Runs posted UI work until `done` holds or about two seconds pass.
  bool drain_until(const std::function<bool()>& done);
  // The loop "ends": later posts fail.
  void stop_loop();

  bool exit_requested() const;
  int exit_code() const;

  // The name of the page function through which the shell answers calls and delivers events.
  std::string bridge_function() const;
  // The script the shell injects before any page script.
  std::string init_script() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell

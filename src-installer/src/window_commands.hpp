#pragma once
// The window work of the installer's commands, the look of the set-up window, starting the
// installed program, the folder chooser and the web-view runtime check.
// Window work runs on the UI thread; pick_install_dir runs as a task of the shell's pool.

#include <string_view>

#include <shell/app.hpp>

#include "result.hpp"

namespace vl {

// Applies the set-up look, shows the window and gives it the focus; failures are ignored.
void show_setup_window(shell::Window window);

// Minimizes the window; a failure is ignored.
void minimize_setup_window(shell::Window window);

// Starts vorlane.exe from the trimmed installDir; on success asks the app to exit with 0.
// Error: "启动 Vorlane 失败: …".
vl::Result<void> launch_app(shell::AppHandle app, std::string_view installDir);

// The body of the asynchronous task of `pick_install_dir`: reads `window` then `currentDir`,
// runs the folder chooser on a blocking worker and answers the page itself.
void pick_install_dir(shell::Request request);

// The set-up look: no default context menu, the dark background on the window and then the
// web view, rounded corners and a dark frame where the platform has them. Best effort.
void apply_window_theme(shell::Window window);

// Whether the web-view runtime is present; when it is not, the user has been told (and
// offered the download page) and the program should end with 0.
bool webview2_runtime_present();

}  // namespace vl

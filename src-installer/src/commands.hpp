#pragma once
// The installer's command table: the eight commands that the page calls.

#include <array>
#include <string_view>

#include <shell/app.hpp>

#include "events.hpp"

namespace vl {

inline constexpr std::array<std::string_view, 8> SETUP_COMMANDS{{
    "get_setup_state", "show_setup_window", "minimize_setup_window", "close_setup_window",
    "pick_install_dir", "start_install", "start_uninstall", "launch_app"}};

// Takes one request: true when the name is one of the eight (the request has been answered,
// or the task started for it will answer); false leaves it unanswered to the shell.
bool dispatch_command(shell::Request request);

// An event sink that sends through the shell to every web view; send failures are ignored.
EventSinkPtr make_shell_event_sink(shell::AppHandle app);

}  // namespace vl

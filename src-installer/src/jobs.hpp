#pragma once
// The two jobs that change the user's system. Each starts a detached thread, reports its
// steps as "setup-progress" and ends with exactly one "setup-done" on the sink.

#include <string>

#include "events.hpp"

namespace vl {

// Installs (or upgrades) into the folder text exactly as the page sent it.
void start_install(EventSinkPtr sink, std::string installDir, bool createDesktopShortcut,
                   bool autostart);

// Uninstalls the copy in installDir; deleteData also removes the user's local data.
void start_uninstall(EventSinkPtr sink, std::string installDir, bool deleteData);

}  // namespace vl

#pragma once
// The body of the page command get_setup_state.

#include "records.hpp"

namespace vl {

// mode "install", SETUP_VERSION, the default folder, the existing installation (or none)
// and the payload size. Never fails.
SetupState get_setup_state();

}  // namespace vl

/*
 * Builds the setup-state record from constants, the default install folder, any existing
 * installation found in the registry, and the payload size.
 */
#include "setup_state.hpp"

#include "install_path.hpp"
#include "registry_entries.hpp"
#include "system/utf.hpp"

namespace vl {

SetupState get_setup_state() {
  SetupState state;
  state.mode = "install";
  state.version = std::string(SETUP_VERSION);
  state.default_dir = utf8_lossy(default_install_dir());
  state.existing_install = read_existing_install();
  state.payload_size_bytes = payload_unpacked_size();
  return state;
}

}  // namespace vl

#include "launch.hpp"

#include "install_path.hpp"
#include "paths.hpp"
#include "system/process_start.hpp"

namespace vl {

// The folder text is cleaned as the install cleaned it, so that the program is found where
// the install put it; a bare drive is read as the system reads it.
std::string installed_app_path(std::string_view install_dir) {
  return path::push_component(clean_install_dir_text(install_dir), APP_PROGRAM_FILE);
}

Result<void> launch_installed_app(const std::string& program) {
  const std::string folder = path::parent(program).value_or(std::string());
  auto started = sys::start_detached_program(program, folder);
  if (!started) return Err(std::string(LAUNCH_FAILED) + started.error());
  return Ok();
}

}  // namespace vl

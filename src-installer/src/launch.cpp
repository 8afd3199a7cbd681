#include "launch.hpp"

#include "paths.hpp"
#include "system/process_start.hpp"
#include "white_space.hpp"

namespace vl {

std::string installed_app_path(std::string_view install_dir) {
  return path::join(trim_white_space(install_dir), APP_PROGRAM_FILE);
}

Result<void> launch_installed_app(const std::string& program) {
  const std::string folder = path::parent(program).value_or(std::string());
  auto started = sys::start_detached_program(program, folder);
  if (!started) return Err(std::string(LAUNCH_FAILED) + started.error());
  return Ok();
}

}  // namespace vl

#include "system/process_start.hpp"

#include <spawn.h>
#include <sys/types.h>

#include "system/error_text.hpp"

extern char** environ;

namespace vl::sys {

Result<void> start_detached_program(const std::string& program, const std::string& working_folder) {
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return Err(os_error_text(rc));
  if (!working_folder.empty()) {
    // Runs in the child before the program is loaded; a folder that cannot be entered fails
    // the start with its own error.
    if (int rc = posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()); rc != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return Err(os_error_text(rc));
    }
  }
  // No arguments: argv holds only the program's own path.
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as it stands, never searched for.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Err(os_error_text(rc));
  return Ok();
}

}  // namespace vl::sys

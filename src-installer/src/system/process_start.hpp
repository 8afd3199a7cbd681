#pragma once
// Starting a program that runs on by itself: the installed app after an installation.

#include <string>

#include "result.hpp"

namespace vl::sys {

// Starts `program` with no arguments, `working_folder` as its working folder (the caller's
// own when empty), the caller's environment and standard handles. Nothing of the new process
// is kept: it is not waited for. The error is the system's description of why the start
// failed ("message (os error N)").
//
// The program path is handed to the system as the program to run, never parsed out of a
// command line, so a path with blanks can never start a different program.
Result<void> start_detached_program(const std::string& program, const std::string& working_folder);

}  // namespace vl::sys

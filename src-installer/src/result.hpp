#pragma once
// The result of a fallible operation: its value, or the error text that the page will show.
// The installer uses the shell's value-or-error type, so that results pass between the command
// table and the shell unchanged.

#include <string>
#include <utility>

#include <shell/result.hpp>

namespace vl {

using shell::Error;
using shell::Result;

inline Error Err(std::string message) { return Error{std::move(message)}; }
inline Result<void> Ok() { return {}; }

}  // namespace vl

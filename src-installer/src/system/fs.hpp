#pragma once
// The small file-system layer. Paths are UTF-8 text (see paths.hpp); error texts are the
// OS error text alone (error_text.hpp), for the caller to put behind its own message.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vl::fs {

// True when the system returns the entry's metadata (links followed); any failure = absent.
bool exists(std::string_view path);
bool is_regular_file(std::string_view path);
bool is_directory(std::string_view path);

// Creates the folder and every missing folder above it; an existing folder is success.
Result<void> create_directories(std::string_view path);

// Creates the file or empties an existing one, then writes the bytes.
Result<void> write_file(std::string_view path, std::string_view bytes);

// Deletes a file, a read-only one too.
Result<void> delete_file(std::string_view path);

// Puts the file `from` in the place of `to` by one rename in the same folder, so that at every
// moment `to` names either its old file or the complete new one; an existing `to` that is
// read-only is replaced as well. The rename is then made durable: written through on
// Windows, the folder flushed on Linux (a folder that cannot be flushed is passed over, the
// rename itself has happened). On failure nothing has changed.
Result<void> replace_file(std::string_view from, std::string_view to);

std::uint32_t current_process_id();

namespace testing {
// Called at the start of every replace_file, before anything is renamed; an error it returns
// becomes the call's error. For tests of a replace that fails, or of a process ended right
// there. An empty hook removes it.
using ReplaceHook = std::function<Result<void>(std::string_view from, std::string_view to)>;
void set_replace_hook(ReplaceHook hook);
}  // namespace testing

}  // namespace vl::fs

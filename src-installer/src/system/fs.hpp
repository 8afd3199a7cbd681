#pragma once
// The small file-system layer. Paths are UTF-8 text (see paths.hpp); error texts are the
// OS error text alone (error_text.hpp), for the caller to put behind its own message.

#include <cstdint>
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

// Renames `from` to `to`, replacing an existing file `to`.
Result<void> rename_replace(std::string_view from, std::string_view to);

std::uint32_t current_process_id();

}  // namespace vl::fs

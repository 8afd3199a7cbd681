#pragma once
// Removing folders. Error texts are OS error texts (error_text.hpp).

#include <string_view>

#include "result.hpp"

namespace vl::fs {

// Removes the folder with everything in it. A link found inside (a symbolic link, and on
// Windows a junction or any other reparse point) is removed as a link and never followed;
// when the path itself is a link, only the link goes. Read-only files are deleted too. Goes
// on past entries that cannot be removed and reports the first failure.
Result<void> remove_tree(std::string_view path);

// Removes the folder only when it is empty.
Result<void> remove_empty_dir(std::string_view path);

}  // namespace vl::fs

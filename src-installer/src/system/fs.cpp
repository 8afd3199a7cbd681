// The part of the file-system layer shared by both platforms: the test hook in front of
// replace_file; the rename itself is the platform's (detail::rename_over).

#include "system/fs.hpp"

#include <mutex>

#include "system/fs_internal.hpp"

namespace vl::fs {
namespace {

std::mutex hook_mutex;
testing::ReplaceHook replace_hook;

}  // namespace

Result<void> replace_file(std::string_view from, std::string_view to) {
  testing::ReplaceHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = replace_hook;
  }
  if (hook) {
    if (Result<void> allowed = hook(from, to); !allowed) return allowed;
  }
  return detail::rename_over(from, to);
}

void testing::set_replace_hook(ReplaceHook hook) {
  std::lock_guard lock(hook_mutex);
  replace_hook = std::move(hook);
}

}  // namespace vl::fs

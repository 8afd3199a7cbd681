// Folder removal on Linux, relative to open folder descriptors (openat/unlinkat with
// O_NOFOLLOW), so that a link is always removed as a link and a folder swapped for a link
// while we work is not followed either.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "system/error_text.hpp"
#include "system/fs_tree.hpp"

namespace vl::fs {
namespace {

struct FirstError {
  int code = 0;
  void note(int c) {
    if (code == 0) code = c;
  }
};

// Removes everything inside the open folder dir_fd (which this function closes).
void empty_folder(int dir_fd, FirstError& error) {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    error.note(errno);
    ::close(dir_fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) error.note(errno);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        error.note(errno);
        continue;
      }
      empty_folder(child, error);
      if (unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) error.note(errno);
    } else if (unlinkat(dirfd(dir), name.c_str(), 0) != 0 && errno != ENOENT) {
      error.note(errno);
    }
  }
  closedir(dir);
}

}  // namespace

Result<void> remove_tree(std::string_view path) {
  std::string p(path);
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return Err(last_os_error_text());
  if (S_ISLNK(st.st_mode)) {
    // A link in place of the folder: remove the link alone.
    if (unlink(p.c_str()) != 0) return Err(last_os_error_text());
    return Ok();
  }
  if (!S_ISDIR(st.st_mode)) return Err(os_error_text(ENOTDIR));
  int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Err(last_os_error_text());
  FirstError error;
  empty_folder(fd, error);
  if (rmdir(p.c_str()) != 0) error.note(errno);
  if (error.code != 0) return Err(os_error_text(static_cast<std::uint32_t>(error.code)));
  return Ok();
}

Result<void> remove_empty_dir(std::string_view path) {
  if (rmdir(std::string(path).c_str()) != 0) return Err(last_os_error_text());
  return Ok();
}

}  // namespace vl::fs

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "paths.hpp"
#include "system/error_text.hpp"
#include "system/fs.hpp"
#include "system/fs_internal.hpp"

namespace vl::fs {
namespace {

Result<void> errno_error() { return Err(os_error_text(static_cast<std::uint32_t>(errno))); }

bool stat_of(std::string_view path, struct stat& st) {
  if (path.empty()) return false;
  return ::stat(std::string(path).c_str(), &st) == 0;
}

}  // namespace

bool exists(std::string_view path) {
  struct stat st;
  return stat_of(path, st);
}

bool is_regular_file(std::string_view path) {
  struct stat st;
  return stat_of(path, st) && S_ISREG(st.st_mode);
}

bool is_directory(std::string_view path) {
  struct stat st;
  return stat_of(path, st) && S_ISDIR(st.st_mode);
}

Result<void> create_directories(std::string_view path) {
  if (is_directory(path)) return Ok();
  if (auto up = path::posix::parent(path); up && !up->empty() && !exists(*up)) {
    if (auto r = create_directories(*up); !r) return r;
  }
  if (::mkdir(std::string(path).c_str(), 0777) == 0) return Ok();
  const int code = errno;
  if (is_directory(path)) return Ok();
  return Err(os_error_text(static_cast<std::uint32_t>(code)));
}

Result<void> write_file(std::string_view path, std::string_view bytes) {
  const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return Err(os_error_text(static_cast<std::uint32_t>(code)));
    }
    if (n == 0) {
      ::close(fd);
      return Err("failed to write whole buffer");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return errno_error();
  return Ok();
}

// POSIX unlinks read-only files as long as the folder is writable.
Result<void> delete_file(std::string_view path) {
  if (::unlink(std::string(path).c_str()) == 0) return Ok();
  return errno_error();
}

Result<void> detail::rename_over(std::string_view from, std::string_view to) {
  if (::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) return errno_error();
  // The new name lives in the folder's entries: flush them, or a power loss could bring the
  // old entry back. Some file systems cannot flush a folder; the rename stands either way.
  std::string folder = path::posix::parent(to).value_or(std::string());
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
  return Ok();
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace vl::fs

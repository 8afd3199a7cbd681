#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/error_text.hpp"
#include "system/fs_stream.hpp"

namespace vl::fs {

Result<FileWriter> FileWriter::create(std::string_view path) {
  int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return Err(last_os_error_text());
  FileWriter writer;
  writer.handle_ = fd;
  return writer;
}

Result<void> FileWriter::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(last_os_error_text());
    }
    if (n == 0) return Err(std::string(SHORT_WRITE_ERROR));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return Ok();
}

Result<void> FileWriter::flush_to_disk() {
  if (::fsync(static_cast<int>(handle_)) != 0) return Err(last_os_error_text());
  return Ok();
}

void FileWriter::close() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace vl::fs

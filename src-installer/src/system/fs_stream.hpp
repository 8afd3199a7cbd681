#pragma once
// A file written piece by piece: the install job streams the unpacked program through it.
// Error texts are OS error texts (error_text.hpp), for the caller to put behind its message.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vl::fs {

// The text of a write that accepted no bytes at all.
inline constexpr std::string_view SHORT_WRITE_ERROR = "failed to write whole buffer";

class FileWriter {
 public:
  // Creates the file for writing, emptying an existing file of that name.
  static Result<FileWriter> create(std::string_view path);

  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  // Writes all the bytes; a short write is continued until everything is written.
  Result<void> write_all(std::span<const std::uint8_t> bytes);
  // Forces the written data to the disk (FlushFileBuffers / fsync).
  Result<void> flush_to_disk();
  // Closes the file; later calls do nothing.
  void close() noexcept;

 private:
  FileWriter() = default;
  std::intptr_t handle_ = -1;
};

}  // namespace vl::fs

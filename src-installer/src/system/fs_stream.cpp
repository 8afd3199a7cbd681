// The writer's ownership of its file handle; the platform files open, write and close it.

#include "system/fs_stream.hpp"

#include <utility>

namespace vl::fs {

FileWriter::FileWriter(FileWriter&& other) noexcept { *this = std::move(other); }

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FileWriter::~FileWriter() { close(); }

}  // namespace vl::fs

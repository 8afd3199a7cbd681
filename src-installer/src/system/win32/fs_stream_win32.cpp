#include <windows.h>

#include <string>

#include "system/error_text.hpp"
#include "system/fs_stream.hpp"
#include "system/utf.hpp"

namespace vl::fs {

Result<FileWriter> FileWriter::create(std::string_view path) {
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Err(last_os_error_text());
  FileWriter writer;
  writer.handle_ = reinterpret_cast<std::intptr_t>(file);
  return writer;
}

Result<void> FileWriter::write_all(std::span<const std::uint8_t> bytes) {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return Err(last_os_error_text());
    if (written == 0) return Err(std::string(SHORT_WRITE_ERROR));
    bytes = bytes.subspan(written);
  }
  return Ok();
}

Result<void> FileWriter::flush_to_disk() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return Err(last_os_error_text());
  return Ok();
}

void FileWriter::close() noexcept {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace vl::fs

#include <windows.h>

#include <algorithm>

#include "paths.hpp"
#include "system/error_text.hpp"
#include "system/fs.hpp"
#include "system/fs_internal.hpp"
#include "system/utf.hpp"

namespace vl::fs {
namespace {

// The entry's metadata with links followed: open the entry itself (folders need backup
// semantics) and ask the handle.
bool metadata(std::string_view path, BY_HANDLE_FILE_INFORMATION& info) {
  if (path.empty()) return false;
  HANDLE h = CreateFileW(to_wide(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok != 0;
}

Result<void> last_error() { return Err(last_os_error_text()); }

// Runs `op` (a call that reports failure with FALSE and the last error) on the file `path`;
// when it is refused because that file is read-only, clears the attribute and runs it once
// more, putting the attribute back if it fails again.
template <typename Op>
Result<void> allowing_read_only(const std::wstring& path, Op op) {
  if (op()) return Ok();
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY) &&
        (attrs & FILE_ATTRIBUTE_READONLY)) {
      if (SetFileAttributesW(path.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        if (op()) return Ok();
        const DWORD again = GetLastError();
        SetFileAttributesW(path.c_str(), attrs);  // leave the file as it was
        return Err(os_error_text(again));
      }
    }
  }
  return Err(os_error_text(code));
}

}  // namespace

bool exists(std::string_view path) {
  BY_HANDLE_FILE_INFORMATION info;
  return metadata(path, info);
}

bool is_regular_file(std::string_view path) {
  BY_HANDLE_FILE_INFORMATION info;
  return metadata(path, info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_directory(std::string_view path) {
  BY_HANDLE_FILE_INFORMATION info;
  return metadata(path, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<void> create_directories(std::string_view path) {
  if (is_directory(path)) return Ok();
  if (auto up = path::windows::parent(path); up && !up->empty() && !exists(*up)) {
    if (auto r = create_directories(*up); !r) return r;
  }
  if (CreateDirectoryW(to_wide(path).c_str(), nullptr)) return Ok();
  const DWORD code = GetLastError();
  if (is_directory(path)) return Ok();  // made by someone else meanwhile, or "C:\a\."
  return Err(os_error_text(code));
}

Result<void> write_file(std::string_view path, std::string_view bytes) {
  HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(h);
      return Err(os_error_text(code));
    }
    if (written == 0) {
      CloseHandle(h);
      return Err("failed to write whole buffer");
    }
    done += written;
  }
  CloseHandle(h);
  return Ok();
}

Result<void> delete_file(std::string_view path) {
  const std::wstring w = to_wide(path);
  return allowing_read_only(w, [&] { return DeleteFileW(w.c_str()); });
}

// Write-through: the call returns once the rename is on the disk.
Result<void> detail::rename_over(std::string_view from, std::string_view to) {
  const std::wstring source = to_wide(from);
  const std::wstring target = to_wide(to);
  return allowing_read_only(target, [&] {
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  });
}

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace vl::fs

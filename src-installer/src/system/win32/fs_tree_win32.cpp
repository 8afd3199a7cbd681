// Folder removal on Windows. An entry with FILE_ATTRIBUTE_REPARSE_POINT (a symbolic link, a
// junction, any other reparse point) is removed as itself: RemoveDirectoryW for a folder
// link, DeleteFileW for a file link; its target is never entered. Read-only entries lose
// the attribute before they are removed.

#include <windows.h>

#include <string>
#include <vector>

#include "system/error_text.hpp"
#include "system/fs_tree.hpp"
#include "system/utf.hpp"

namespace vl::fs {
namespace {

struct FirstError {
  DWORD code = 0;
  void note(DWORD c) {
    if (code == 0) code = c;
  }
};

void make_writable(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

void remove_entry(const std::wstring& path, DWORD attributes, FirstError& error);

void empty_folder(const std::wstring& folder, FirstError& error) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) error.note(code);
    return;
  }
  std::vector<std::pair<std::wstring, DWORD>> entries;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") entries.emplace_back(name, data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const auto& [name, attributes] : entries) remove_entry(folder + L"\\" + name, attributes, error);
}

void remove_entry(const std::wstring& path, DWORD attributes, FirstError& error) {
  make_writable(path, attributes);
  bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (is_folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) empty_folder(path, error);
  BOOL removed = is_folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  if (!removed) {
    DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) error.note(code);
  }
}

}  // namespace

Result<void> remove_tree(std::string_view path) {
  std::wstring wide = to_wide(path);
  while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Err(last_os_error_text());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return Err(os_error_text(ERROR_DIRECTORY));
  FirstError error;
  remove_entry(wide, attributes, error);
  if (error.code != 0) return Err(os_error_text(error.code));
  return Ok();
}

Result<void> remove_empty_dir(std::string_view path) {
  if (!RemoveDirectoryW(to_wide(path).c_str())) return Err(last_os_error_text());
  return Ok();
}

}  // namespace vl::fs

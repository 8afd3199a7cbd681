#include "system/process_start.hpp"

#include <windows.h>

#include "system/error_text.hpp"
#include "system/utf.hpp"

namespace vl::sys {
namespace {

// Quotes one command-line argument so that the C runtime's parser gives it back unchanged:
// backslashes are doubled only before a quotation mark, quotation marks are escaped.
std::wstring quote_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

Result<void> start_detached_program(const std::string& program, const std::string& working_folder) {
  const std::wstring application = to_wide(program);
  // The command line carries only the program's own name (argv[0]), quoted; the program to
  // run is given separately, so nothing in the line is searched or split.
  std::wstring command_line = quote_argument(application);
  const std::wstring folder = to_wide(working_folder);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                                      FALSE, 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                                      &startup, &info);
  if (!started) return Err(last_os_error_text());
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return Ok();
}

}  // namespace vl::sys

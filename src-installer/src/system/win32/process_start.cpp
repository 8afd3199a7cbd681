#include "system/process_start.hpp"

#include <windows.h>

#include <vector>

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

// The installer's standard handles, duplicated as inheritable for the new process; closed
// again when the start is over. Only these handles are handed on, nothing else the installer
// holds.
class InheritedStandardHandles {
 public:
  InheritedStandardHandles() {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      HANDLE own = GetStdHandle(which);
      HANDLE copy = nullptr;
      if (own != nullptr && own != INVALID_HANDLE_VALUE &&
          DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
        list_.push_back(copy);
      } else {
        copy = nullptr;
      }
      std_[which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : 2] = copy;
    }
  }
  InheritedStandardHandles(const InheritedStandardHandles&) = delete;
  InheritedStandardHandles& operator=(const InheritedStandardHandles&) = delete;
  ~InheritedStandardHandles() {
    if (attributes_ != nullptr) DeleteProcThreadAttributeList(attributes_);
    for (HANDLE h : list_) CloseHandle(h);
  }

  // Fills the start-up record; false when there is nothing to hand on.
  bool prepare(STARTUPINFOEXW& startup) {
    if (list_.empty()) return false;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    attributes_ = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list_.data(),
                                   list_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return false;
    }
    startup.lpAttributeList = list;
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = std_[0];
    startup.StartupInfo.hStdOutput = std_[1];
    startup.StartupInfo.hStdError = std_[2];
    return true;
  }

 private:
  HANDLE std_[3] = {};
  std::vector<HANDLE> list_;
  std::vector<unsigned char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST attributes_ = nullptr;
};

}  // namespace

Result<void> start_detached_program(const std::string& program, const std::string& working_folder) {
  const std::wstring application = to_wide(program);
  // The command line carries only the program's own name (argv[0]), quoted; the program to
  // run is given separately, so nothing in the line is searched or split.
  std::wstring command_line = quote_argument(application);
  const std::wstring folder = to_wide(working_folder);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup.StartupInfo);
  InheritedStandardHandles standard;
  const bool hand_on = standard.prepare(startup);
  if (hand_on) startup.StartupInfo.cb = sizeof(startup);

  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(
      application.c_str(), command_line.data(), nullptr, nullptr, hand_on ? TRUE : FALSE,
      hand_on ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
      &startup.StartupInfo, &info);
  if (!started) return Err(last_os_error_text());
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return Ok();
}

}  // namespace vl::sys

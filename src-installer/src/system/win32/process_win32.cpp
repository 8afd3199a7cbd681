// Running copies on Windows: the Toolhelp process snapshot, OpenProcess with SYNCHRONIZE |
// PROCESS_TERMINATE, TerminateProcess with exit code 0 and a bounded wait.

#include <windows.h>
#include <tlhelp32.h>

#include "system/error_text.hpp"
#include "system/process.hpp"
#include "system/utf.hpp"

namespace vl {
namespace {

constexpr DWORD WAIT_PER_PROCESS_MS = 3000;
constexpr DWORD FINAL_PAUSE_MS = 250;
constexpr DWORD STOP_ACCESS = SYNCHRONIZE | PROCESS_TERMINATE;  // 0x100001

std::string image_name_of(const PROCESSENTRY32W& entry) {
  const wchar_t* name = entry.szExeFile;
  std::size_t length = 0;
  while (length < MAX_PATH && name[length] != L'\0') ++length;
  return utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(name), length));
}

}  // namespace

StopReport stop_running_copies() {
  StopReport report;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return report;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (is_app_image_name(image_name_of(entry))) report.matched.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);

  for (std::uint32_t id : report.matched) {
    HANDLE process = OpenProcess(STOP_ACCESS, FALSE, id);
    if (!process) continue;
    if (TerminateProcess(process, 0)) {
      WaitForSingleObject(process, WAIT_PER_PROCESS_MS);
      ++report.ended;
    }
    CloseHandle(process);
  }
  if (report.ended > 0) {
    Sleep(FINAL_PAUSE_MS);
    report.paused = true;
  }
  return report;
}

// --- test helpers ------------------------------------------------------------------------

Result<ChildProcess> ChildProcess::start(const std::string& program,
                                         const std::vector<std::string>& args) {
  std::wstring app = to_wide(program);
  // Arguments in double quotes; the tests pass no quotes or trailing backslashes.
  std::wstring command_line = L"\"" + app + L"\"";
  for (const std::string& arg : args) command_line += L" \"" + to_wide(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(app.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info))
    return Err("启动进程失败: " + last_os_error_text());
  CloseHandle(info.hThread);
  ChildProcess child;
  child.id_ = info.dwProcessId;
  child.handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  return child;
}

void ChildProcess::release() {
  if (handle_ == -1) return;
  if (!wait(0)) {
    kill();
    wait(5000);
  }
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool ChildProcess::wait(unsigned timeout_ms) {
  if (ended_) return true;
  if (handle_ == -1) return false;
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  if (WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) exit_code_ = static_cast<int>(code);
  ended_ = true;
  return true;
}

void ChildProcess::kill() {
  if (handle_ != -1 && !ended_) TerminateProcess(reinterpret_cast<HANDLE>(handle_), 1);
}

Result<HeldFile> HeldFile::open(const std::string& path) {
  HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Err("打开文件失败: " + last_os_error_text());
  HeldFile held;
  held.handle_ = reinterpret_cast<std::intptr_t>(file);
  return held;
}

void HeldFile::close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace vl

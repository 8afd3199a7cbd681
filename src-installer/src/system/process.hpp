#pragma once
// Running copies of the installed program: finding and ending them before its file is
// replaced or deleted. Also the few process and file-lock helpers that the tests use to
// start real copies and to hold files open.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vl {

// The image name of the installed program.
inline constexpr std::string_view APP_IMAGE_NAME = "vorlane.exe";

// True when an image name (UTF-8, the file name alone) is the installed program's: exactly
// 11 bytes that equal "vorlane.exe" once the ASCII capitals A-Z are made small. No other
// case mapping is made.
bool is_app_image_name(std::string_view image_name);

// What one pass of stopping running copies did.
struct StopReport {
  std::vector<std::uint32_t> matched;  // ids of the running copies, in list order
  std::size_t ended = 0;               // copies whose termination the system accepted
  bool paused = false;                 // the closing 250 ms pause was taken
};

// Ends every running copy of the installed program: each is terminated (exit code 0 on
// Windows; SIGKILL on Linux) and waited for at most 3000 ms; when at least one was ended
// the call then sleeps 250 ms. Never ends the calling process. Reports nothing.
void terminate_running_app();

// The same, telling what it did (for tests).
StopReport stop_running_copies();

// A child process started from a program file with its arguments. Ended and reaped when
// the object goes, if it still runs. Used by tests.
class ChildProcess {
 public:
  static Result<ChildProcess> start(const std::string& program,
                                    const std::vector<std::string>& args = {});

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  std::uint32_t id() const { return id_; }
  // Waits up to timeout_ms for the process to end; true when it has ended.
  bool wait(unsigned timeout_ms);
  // The exit code once ended (Windows: the process's exit code; Linux: the exit status, or
  // 128 + the signal number when a signal ended it). -1 while running.
  int exit_code();
  // Ends the process at once.
  void kill();

 private:
  ChildProcess() = default;
  void release();
  std::uint32_t id_ = 0;
  std::intptr_t handle_ = -1;  // Windows: process HANDLE; Linux: pidfd
  int exit_code_ = -1;
  bool ended_ = false;
};

// Holds a file open so that it cannot be deleted while the object lives (Windows: opened
// without FILE_SHARE_DELETE). On Linux an open file never stops its deletion; there the
// helper only keeps the file open. Used by tests.
class HeldFile {
 public:
  static Result<HeldFile> open(const std::string& path);
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();
  void close();

 private:
  HeldFile() = default;
  std::intptr_t handle_ = -1;
};

}  // namespace vl

// Running copies on Linux: the process list is /proc; a process's image name is the file
// name of the program it runs (the target of /proc/PID/exe, without the " (deleted)" mark
// that the kernel adds once the file is gone). A process whose exe link cannot be read
// (another user's process, a kernel thread, a zombie) is passed over: we could not end it
// anyway, and its self-chosen "comm" name is not a reliable image name. Ending is SIGKILL,
// the counterpart of TerminateProcess, sent through a pidfd so that a reused process id
// can never be hit; the wait polls the same pidfd.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "system/error_text.hpp"
#include "system/process.hpp"

extern char** environ;

namespace vl {
namespace {

constexpr int WAIT_PER_PROCESS_MS = 3000;
constexpr auto FINAL_PAUSE = std::chrono::milliseconds(250);

// The pidfd calls, made directly: not every C library wraps them.
int pidfd_open(pid_t pid, unsigned flags) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags));
}

int pidfd_send_signal(int fd, int signal, siginfo_t* info, unsigned flags) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, info, flags));
}

bool all_digits(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The file name of the program that process pid runs, or empty when it cannot be read.
std::string image_name_of(const std::string& pid) {
  std::string link = "/proc/" + pid + "/exe";
  std::string target(4096, '\0');
  ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(n));
  constexpr std::string_view deleted = " (deleted)";
  if (target.size() > deleted.size() &&
      std::string_view(target).substr(target.size() - deleted.size()) == deleted)
    target.resize(target.size() - deleted.size());
  std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

bool wait_pidfd(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;  // good enough: a signal restarts the wait
    return r > 0;
  }
}

}  // namespace

StopReport stop_running_copies() {
  StopReport report;
  DIR* proc = opendir("/proc");
  if (!proc) return report;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    if (!all_digits(entry->d_name)) continue;
    long pid = std::strtol(entry->d_name, nullptr, 10);
    if (pid <= 0 || pid == self) continue;
    if (is_app_image_name(image_name_of(entry->d_name)))
      report.matched.push_back(static_cast<std::uint32_t>(pid));
  }
  closedir(proc);

  for (std::uint32_t pid : report.matched) {
    int fd = pidfd_open(static_cast<pid_t>(pid), 0);
    if (fd < 0) continue;  // already gone
    if (pidfd_send_signal(fd, SIGKILL, nullptr, 0) == 0) {
      (void)wait_pidfd(fd, WAIT_PER_PROCESS_MS);
      ++report.ended;
    }
    close(fd);
  }
  if (report.ended > 0) {
    std::this_thread::sleep_for(FINAL_PAUSE);
    report.paused = true;
  }
  return report;
}

// --- test helpers ------------------------------------------------------------------------

Result<ChildProcess> ChildProcess::start(const std::string& program,
                                         const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Err("启动进程失败: " + os_error_text(rc));
  ChildProcess child;
  child.id_ = static_cast<std::uint32_t>(pid);
  int fd = pidfd_open(pid, 0);
  if (fd < 0) {
    int err = errno;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return Err("启动进程失败: " + os_error_text(err));
  }
  child.handle_ = fd;
  return child;
}

void ChildProcess::release() {
  if (handle_ < 0) return;
  if (!ended_) {
    kill();
    wait(5000);
  }
  close(static_cast<int>(handle_));
  handle_ = -1;
}

bool ChildProcess::wait(unsigned timeout_ms) {
  if (ended_) return true;
  if (handle_ < 0) return false;
  if (!wait_pidfd(static_cast<int>(handle_), static_cast<int>(timeout_ms))) return false;
  int status = 0;
  if (waitpid(static_cast<pid_t>(id_), &status, 0) == static_cast<pid_t>(id_)) {
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ended_ = true;
  return true;
}

void ChildProcess::kill() {
  if (handle_ >= 0 && !ended_) pidfd_send_signal(static_cast<int>(handle_), SIGKILL, nullptr, 0);
}

Result<HeldFile> HeldFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err("打开文件失败: " + last_os_error_text());
  HeldFile held;
  held.handle_ = fd;
  return held;
}

void HeldFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace vl

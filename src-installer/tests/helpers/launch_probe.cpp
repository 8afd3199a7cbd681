// Stand-in for the installed app in the launch tests: writes how it was started to the file
// named by the environment variable VL_LAUNCH_PROBE_OUT (inherited from the installer), then
// ends. Lines: "cwd=<working folder>", "cmdline=<raw command line>" (Windows only),
// "exe=<the program file>", "stdout=open|none" (whether it has a standard output), one "arg=<argument>" per argv entry, then "end". Written to a temporary name and
// renamed, so a reader never sees half of it.

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  const char* out = std::getenv("VL_LAUNCH_PROBE_OUT");
  if (out == nullptr) return 2;
  std::string text;
#ifdef _WIN32
  auto narrow = [](const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
  };
  wchar_t cwd[4096];
  GetCurrentDirectoryW(4096, cwd);
  text += "cwd=" + narrow(cwd) + "\n";
  text += "cmdline=" + narrow(GetCommandLineW()) + "\n";
  wchar_t exe[4096];
  GetModuleFileNameW(nullptr, exe, 4096);
  text += "exe=" + narrow(exe) + "\n";
  HANDLE out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
  const bool stdout_ok = out_handle != nullptr && out_handle != INVALID_HANDLE_VALUE &&
                         GetFileType(out_handle) != FILE_TYPE_UNKNOWN;
#else
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  text += std::string("cwd=") + cwd + "\n";
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  text += std::string("exe=") + exe + "\n";
  const bool stdout_ok = fcntl(STDOUT_FILENO, F_GETFD) != -1;
#endif
  text += std::string("stdout=") + (stdout_ok ? "open" : "none") + "\n";
  for (int i = 0; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
  text += "end\n";
  const std::string tmp = std::string(out) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return 3;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::remove(out);
  return std::rename(tmp.c_str(), out) == 0 ? 0 : 4;
}

#pragma once
// What every fuzz target shares: a check that ends the run with a message (so libFuzzer
// keeps the input), and a private scratch folder with the environment pointed into it, so
// that nothing a target does reaches the user's own files.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

namespace fuzz {

// A new empty folder of this process, in memory where the machine has /dev/shm (the
// targets that write files do so on every input); removed when the run ends normally.
inline std::string scratch_folder() {
  static std::vector<std::string> made;
  std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/vl-fuzz.XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  if (made.empty())
    std::atexit([] {
      std::error_code ec;
      for (const auto& folder : made) std::filesystem::remove_all(folder, ec);
    });
  made.push_back(tmpl);
  return tmpl;
}

// HOME, the XDG folders and LOCALAPPDATA inside the scratch folder; returns that folder.
inline std::string private_environment() {
  const std::string root = scratch_folder();
  for (const char* sub : {"home", "config", "data"})
    std::filesystem::create_directories(root + "/" + sub);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("LOCALAPPDATA", (root + "/data").c_str(), 1);
  return root;
}

inline bool is_empty_folder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_empty(path, ec) && !ec;
}

}  // namespace fuzz

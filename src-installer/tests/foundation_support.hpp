#pragma once
// Helpers for the foundation's tests: a private temporary folder and private registry keys,
// both removed at the end of each test.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "paths.hpp"
#include "system/fs.hpp"
#include "system/registry.hpp"

namespace vl::test {

inline std::string unique_suffix() {
  static std::atomic<int> counter{0};
  return std::to_string(fs::current_process_id()) + "-" + std::to_string(++counter);
}

// A fresh folder under the system's temporary folder.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() / ("vl-foundation-" + unique_suffix());
    std::filesystem::create_directories(path_);
    text_ = path_.string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& str() const { return text_; }
  std::string operator/(std::string_view name) const { return path::join(text_, name); }

 private:
  std::filesystem::path path_;
  std::string text_;
};

// A key of our own under HKEY_CURRENT_USER (or the machine hive), deleted with everything
// below it at the end.
class TempKey {
 public:
  explicit TempKey(reg::Hive hive = reg::Hive::CurrentUser)
      : hive_(hive), path_("Software\\VorlaneFoundationTest-" + unique_suffix()) {}
  ~TempKey() { (void)reg::delete_tree(hive_, path_); }
  const std::string& path() const { return path_; }
  std::string sub(std::string_view name) const { return path_ + "\\" + std::string(name); }
  reg::Hive hive() const { return hive_; }

 private:
  reg::Hive hive_;
  std::string path_;
};


}  // namespace vl::test

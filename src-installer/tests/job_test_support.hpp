#pragma once
// What the job tests share: a sink that records, unique temporary folders, environment and
// known-folder overrides, registry keys of a test's own, and file helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "events.hpp"
#include "paths.hpp"
#include "registry_entries.hpp"
#include "system/env.hpp"
#include "system/fs.hpp"
#include "system/registry.hpp"
#include "system/utf.hpp"

namespace vl::jobs_test {

struct Event {
  std::string name;
  nlohmann::json payload;
  std::string raw;
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const std::string& json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), nlohmann::json::parse(json), json});
    changed_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<int> percents() const {
    std::vector<int> out;
    for (const Event& e : events())
      if (e.name == "setup-progress") out.push_back(e.payload["percent"].get<int>());
    return out;
  }

  // Waits for "setup-done" (a detached job); then gives a moment for anything that would
  // wrongly follow it.
  std::optional<nlohmann::json> wait_done(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    bool got = changed_.wait_for(lock, timeout, [&] {
      for (const Event& e : events_)
        if (e.name == "setup-done") return true;
      return false;
    });
    if (!got) return std::nullopt;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lock.lock();
    for (const Event& e : events_)
      if (e.name == "setup-done") return e.payload;
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

inline std::string unique_suffix() {
  static std::atomic<int> counter{0};
  return std::to_string(fs::current_process_id()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "jobs") {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    path_ = (base / ("vl-" + std::string(tag) + "-" + unique_suffix())).string();
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path::join(path_, name); }

 private:
  std::string path_;
};

// Sets environment variables for the length of a test.
class EnvOverride {
 public:
  void set(std::string_view name, std::optional<std::string> value) {
    saved_.emplace_back(std::string(name), env_var(name));
    set_env_var(name, value);
  }
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set_env_var(it->first, it->second);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points the desktop and Start-menu Programs known folders at folders of the test: the XDG
// variables on Linux, the user's "User Shell Folders" values on Windows.
class KnownFolderOverride {
 public:
  void point(std::string desktop, std::string programs) {
    // The system gives a known folder only when it exists.
    std::filesystem::create_directories(desktop);
    std::filesystem::create_directories(programs);
#ifdef _WIN32
    Result<reg::Key> key = reg::Key::create(reg::Hive::CurrentUser, SHELL_FOLDERS);
    ASSERT_TRUE(key) << key.error();
    for (auto& [name, value] : {std::pair{"Desktop", desktop}, std::pair{"Programs", programs}}) {
      Result<reg::RawValue> old = key.value().query(name);
      saved_.emplace_back(name, old ? std::optional(old.value()) : std::nullopt);
      ASSERT_TRUE(key.value().set_string(name, value));
    }
#else
    env_.set("XDG_DESKTOP_DIR", desktop);
    env_.set("XDG_DATA_HOME", programs_parent_for(programs));
#endif
  }
  ~KnownFolderOverride() {
#ifdef _WIN32
    Result<reg::Key> key = reg::Key::create(reg::Hive::CurrentUser, SHELL_FOLDERS);
    if (!key) return;
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      auto& [name, old] = *it;
      if (old) (void)key.value().set_raw(name, old->type, old->data);
      else (void)key.value().delete_value(name);
    }
#endif
  }

#ifndef _WIN32
  // On Linux the Programs folder is <XDG_DATA_HOME>/applications: give a folder so named.
  static std::string programs_parent_for(const std::string& programs) {
    return path::parent(programs).value_or(programs);
  }
#endif

 private:
#ifdef _WIN32
  static constexpr std::string_view SHELL_FOLDERS =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  std::vector<std::pair<std::string, std::optional<reg::RawValue>>> saved_;
#else
  EnvOverride env_;
#endif
};

// Registry keys of one test, removed at the end.
class TestRegistryKeys {
 public:
  TestRegistryKeys() {
    root_ = "Software\\VorlaneJobsTest-" + unique_suffix();
    keys_.uninstall = root_ + "\\Uninstall\\Vorlane";
    keys_.product = root_ + "\\Product\\Vorlane";
    keys_.run = root_ + "\\Run";
  }
  ~TestRegistryKeys() { (void)reg::delete_tree(reg::Hive::CurrentUser, root_); }
  const RegistryKeys& keys() const { return keys_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  RegistryKeys keys_;
};

// Makes a symbolic link; false where the system cannot (the C++ library of the Windows build
// has no links, so there the system call is made directly).
inline bool make_link(const std::string& target, const std::string& link, bool folder) {
#ifdef _WIN32
  // Some systems answer success without making the link: look whether it is there.
  DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2 /* unprivileged */;
  return CreateSymbolicLinkW(to_wide(link).c_str(), to_wide(target).c_str(), flags) != 0 &&
         GetFileAttributesW(to_wide(link).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::error_code ec;
  if (folder) std::filesystem::create_directory_symlink(target, link, ec);
  else std::filesystem::create_symlink(target, link, ec);
  return !ec;
#endif
}

// True when the entry itself (not what a link points to) is there.
inline bool entry_exists(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
#endif
}

inline bool key_exists(std::string_view key) {
  return reg::Key::open(reg::Hive::CurrentUser, key, reg::KEY_READ_ACCESS).ok();
}

inline std::optional<std::string> read_text(std::string_view key, std::string_view name) {
  Result<reg::Key> k = reg::Key::open(reg::Hive::CurrentUser, key, reg::KEY_READ_ACCESS);
  if (!k) return std::nullopt;
  Result<std::string> text = k.value().query_text(name);
  if (!text) return std::nullopt;
  return text.value();
}

inline bool value_exists(std::string_view key, std::string_view name) {
  Result<reg::Key> k = reg::Key::open(reg::Hive::CurrentUser, key, reg::KEY_READ_ACCESS);
  return k && k.value().query(name).ok();
}

inline std::string read_file(const std::string& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> read_bytes(const std::string& file) {
  std::string text = read_file(file);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline void write_text(const std::string& file, std::string_view text) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
  out << text;
}

inline bool same_file_content(const std::string& a, const std::string& b) {
  std::ifstream fa(std::filesystem::path(a), std::ios::binary), fb(std::filesystem::path(b), std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0) return true;
  }
}

inline std::uint64_t file_size(const std::string& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(std::filesystem::path(file), ec);
  return ec ? 0 : size;
}

}  // namespace vl::jobs_test

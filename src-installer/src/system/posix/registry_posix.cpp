// The Linux stand-in for the registry: one JSON file per user,
// $XDG_CONFIG_HOME/vorlane-setup/registry (~/.config/vorlane-setup/registry without
// XDG_CONFIG_HOME), holding both hives. Key and value names keep the case they were created
// with and are compared without regard to case. Every operation takes a lock on
// registry.lock beside the file (shared to read, exclusive to change), reads the file
// afresh, and a change writes a temporary file that is renamed over the store, so readers
// never see half a file and two writers never lose each other's changes. Values keep the
// registry's type numbers and exact bytes. Errors are errno texts: a missing key or value is
// ENOENT, a change through a key opened only to read is EACCES.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "system/env.hpp"
#include "system/error_text.hpp"
#include "system/fs.hpp"
#include "system/registry.hpp"
#include "system/registry_internal.hpp"

namespace vl::reg {

struct KeyImpl {
  Hive hive;
  std::string path;  // normalized: components joined by single backslashes
  std::uint32_t access;
};

namespace {

constexpr std::uint32_t ACCESS_QUERY_VALUE = 0x1;
constexpr std::uint32_t ACCESS_SET_VALUE = 0x2;

Error errno_error(int code) { return Err(os_error_text(static_cast<std::uint32_t>(code))); }

std::optional<std::string> store_dir() {
  if (auto xdg = env_var("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    return *xdg + "/vorlane-setup";
  if (auto home = env_var("HOME"); home && !home->empty()) return *home + "/.config/vorlane-setup";
  return std::nullopt;
}

std::string hive_name(Hive hive) { return hive == Hive::LocalMachine ? "HKLM" : "HKCU"; }

// "a\\b\\\\c\\" -> "a\b\c"
std::string normalize(std::string_view path) {
  std::string out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    if (path[pos] == '\\') {
      ++pos;
      continue;
    }
    std::size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (!out.empty()) out.push_back('\\');
    out.append(path.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

struct ValueRec {
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

struct KeyRec {
  std::string hive;
  std::string path;
  std::vector<ValueRec> values;

  ValueRec* find(std::string_view name) {
    const std::string f = detail::fold(name);
    for (auto& v : values)
      if (detail::fold(v.name) == f) return &v;
    return nullptr;
  }
};

std::string key_id(std::string_view hive, std::string_view path) {
  return detail::fold(std::string(hive) + "\\" + std::string(path));
}

std::string to_hex(const std::vector<std::uint8_t>& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (auto b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xF]);
  }
  return out;
}

bool from_hex(const std::string& hex, std::vector<std::uint8_t>& out) {
  if (hex.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return true;
}

// The store while its lock is held.
class Store {
 public:
  ~Store() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // closing releases the lock
  }

  // Takes the lock and reads the file. Reading a store that does not exist yet is fine.
  Result<void> load(bool exclusive) {
    auto dir = store_dir();
    if (!dir) return errno_error(ENOENT);
    dir_ = *dir;
    if (exclusive) {
      if (auto r = fs::create_directories(dir_); !r) return r;
    }
    lock_fd_ = ::open((dir_ + "/registry.lock").c_str(),
                      (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) {
      // Nobody has written yet: a reader sees an empty store (or, should the lock file have
      // been removed, the file as the last rename left it: renames are atomic).
      if (exclusive || errno != ENOENT) return errno_error(errno);
    } else {
      while (::flock(lock_fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) return errno_error(errno);
      }
    }
    std::FILE* f = std::fopen((dir_ + "/registry").c_str(), "rbe");
    if (!f) {
      if (errno == ENOENT) return Ok();
      return errno_error(errno);
    }
    std::string text;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool read_error = std::ferror(f);
    std::fclose(f);
    if (read_error) return errno_error(EIO);
    return parse(text);
  }

  Result<void> save() {
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const auto& [id, k] : keys_) {
      nlohmann::ordered_json values = nlohmann::ordered_json::array();
      for (const auto& v : k.values)
        values.push_back({{"name", v.name}, {"type", v.type}, {"data", to_hex(v.data)}});
      keys.push_back({{"hive", k.hive}, {"path", k.path}, {"values", std::move(values)}});
    }
    nlohmann::ordered_json doc{{"format", 1}, {"keys", std::move(keys)}};
    const std::string text =
        doc.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const std::string tmp = dir_ + "/registry.tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno_error(errno);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int code = w < 0 ? errno : EIO;
        ::close(fd);
        ::unlink(tmp.c_str());
        return errno_error(code);
      }
      done += static_cast<std::size_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
      const int code = errno;
      ::unlink(tmp.c_str());
      return errno_error(code);
    }
    if (::rename(tmp.c_str(), (dir_ + "/registry").c_str()) != 0) {
      const int code = errno;
      ::unlink(tmp.c_str());
      return errno_error(code);
    }
    return Ok();
  }

  KeyRec* find(Hive hive, const std::string& path) {
    auto it = keys_.find(key_id(hive_name(hive), path));
    return it == keys_.end() ? nullptr : &it->second;
  }

  // Creates the key and every key above it; true when something was added.
  bool ensure(Hive hive, const std::string& path) {
    bool added = false;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t end = path.find('\\', pos);
      const std::string prefix = path.substr(0, end);
      const std::string id = key_id(hive_name(hive), prefix);
      if (!keys_.count(id)) {
        keys_[id] = KeyRec{hive_name(hive), prefix, {}};
        added = true;
      }
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return added;
  }

  // Removes the key and everything below it; false when the key does not exist.
  bool erase_tree(Hive hive, const std::string& path) {
    const std::string id = key_id(hive_name(hive), path);
    if (!keys_.count(id)) return false;
    const std::string below = id + "\\";
    for (auto it = keys_.begin(); it != keys_.end();) {
      if (it->first == id || it->first.compare(0, below.size(), below) == 0)
        it = keys_.erase(it);
      else
        ++it;
    }
    return true;
  }

 private:
  Result<void> parse(const std::string& text) {
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("keys") ||
        !doc["keys"].is_array())
      return errno_error(EIO);
    try {
      for (const auto& k : doc["keys"]) {
        KeyRec rec{k.at("hive").get<std::string>(), k.at("path").get<std::string>(), {}};
        for (const auto& v : k.at("values")) {
          // A type is what a registry value's type is: a 32-bit unsigned number. Anything
          // else marks a damaged store (and a float would not even convert to one).
          const auto& type = v.at("type");
          if (!type.is_number_unsigned() || type.get<std::uint64_t>() > 0xFFFFFFFFu)
            return errno_error(EIO);
          ValueRec val{v.at("name").get<std::string>(), type.get<std::uint32_t>(), {}};
          if (!from_hex(v.at("data").get<std::string>(), val.data)) return errno_error(EIO);
          rec.values.push_back(std::move(val));
        }
        keys_[key_id(rec.hive, rec.path)] = std::move(rec);
      }
    } catch (const nlohmann::json::exception&) {
      return errno_error(EIO);
    }
    return Ok();
  }

  std::string dir_;
  int lock_fd_ = -1;
  std::map<std::string, KeyRec> keys_;
};

}  // namespace

Key::Key() noexcept = default;
Key::Key(std::unique_ptr<KeyImpl> impl) noexcept : impl_(std::move(impl)) {}
Key::Key(Key&& other) noexcept = default;
Key& Key::operator=(Key&& other) noexcept {
  impl_ = std::move(other.impl_);
  return *this;
}
Key::~Key() = default;
void Key::close() noexcept { impl_.reset(); }

Result<Key> Key::create(Hive hive, std::string_view path) {
  const std::string p = normalize(path);
  if (p.empty()) return errno_error(EINVAL);
  Store store;
  if (auto r = store.load(true); !r) return Err(r.error());
  if (store.ensure(hive, p)) {
    if (auto r = store.save(); !r) return Err(r.error());
  }
  return Key(std::make_unique<KeyImpl>(KeyImpl{hive, p, KEY_WRITE_ACCESS}));
}

Result<Key> Key::open(Hive hive, std::string_view path, std::uint32_t access) {
  const std::string p = normalize(path);
  if (p.empty()) return errno_error(EINVAL);
  Store store;
  if (auto r = store.load(false); !r) return Err(r.error());
  if (!store.find(hive, p)) return errno_error(ENOENT);
  return Key(std::make_unique<KeyImpl>(KeyImpl{hive, p, access}));
}

Result<void> Key::set_raw(std::string_view name, std::uint32_t type,
                          std::span<const std::uint8_t> bytes) {
  if (!impl_) return errno_error(EBADF);
  if (auto code = detail::injected_failure(impl_->path, name)) return Err(os_error_text(*code));
  if (!(impl_->access & ACCESS_SET_VALUE)) return errno_error(EACCES);
  Store store;
  if (auto r = store.load(true); !r) return r;
  KeyRec* key = store.find(impl_->hive, impl_->path);
  if (!key) return errno_error(ENOENT);  // deleted since it was opened
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  if (ValueRec* v = key->find(name)) {
    v->type = type;
    v->data = std::move(data);
  } else {
    key->values.push_back(ValueRec{std::string(name), type, std::move(data)});
  }
  return store.save();
}

Result<RawValue> Key::query(std::string_view name) const {
  if (!impl_) return errno_error(EBADF);
  if (!(impl_->access & ACCESS_QUERY_VALUE)) return errno_error(EACCES);
  Store store;
  if (auto r = store.load(false); !r) return Err(r.error());
  KeyRec* key = store.find(impl_->hive, impl_->path);
  if (!key) return errno_error(ENOENT);
  ValueRec* v = key->find(name);
  if (!v) return errno_error(ENOENT);
  return RawValue{v->type, v->data};
}

Result<void> Key::delete_value(std::string_view name) {
  if (!impl_) return errno_error(EBADF);
  if (!(impl_->access & ACCESS_SET_VALUE)) return errno_error(EACCES);
  Store store;
  if (auto r = store.load(true); !r) return r;
  KeyRec* key = store.find(impl_->hive, impl_->path);
  if (!key) return errno_error(ENOENT);
  const std::string f = detail::fold(name);
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (detail::fold(it->name) == f) {
      key->values.erase(it);
      return store.save();
    }
  }
  return errno_error(ENOENT);
}

Result<void> delete_tree(Hive hive, std::string_view path) {
  const std::string p = normalize(path);
  if (p.empty()) return errno_error(EINVAL);  // would name the whole hive
  Store store;
  if (auto r = store.load(true); !r) return r;
  if (!store.erase_tree(hive, p)) return errno_error(ENOENT);
  return store.save();
}

namespace testing {
std::uint32_t access_denied_code() { return EACCES; }
}  // namespace testing

}  // namespace vl::reg

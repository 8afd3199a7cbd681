#pragma once
// The registry. On Windows the real one (Advapi32). On Linux a stand-in of ours: a per-user
// file-backed store of keys and typed values with case-insensitive key and value names,
// kept in $XDG_CONFIG_HOME/vorlane-setup/registry (or ~/.config/vorlane-setup/registry when
// XDG_CONFIG_HOME is unset); every change rewrites the file atomically (temporary file +
// rename) under an exclusive lock (flock on registry.lock beside it), so two processes
// writing at once both keep their changes. Both hives live in that one file.
//
// Errors are OS error texts (error_text.hpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vl::reg {

enum class Hive { CurrentUser, LocalMachine };

inline constexpr std::uint32_t KEY_WRITE_ACCESS = 0x20006;
inline constexpr std::uint32_t KEY_READ_ACCESS = 0x20019;

// Value types, with the registry's numbers.
inline constexpr std::uint32_t TYPE_NONE = 0;
inline constexpr std::uint32_t TYPE_SZ = 1;
inline constexpr std::uint32_t TYPE_EXPAND_SZ = 2;
inline constexpr std::uint32_t TYPE_BINARY = 3;
inline constexpr std::uint32_t TYPE_DWORD = 4;
inline constexpr std::uint32_t TYPE_MULTI_SZ = 7;
inline constexpr std::uint32_t TYPE_QWORD = 11;

// The buffer a query starts with; it grows to the size asked for on ERROR_MORE_DATA.
inline constexpr std::size_t QUERY_INITIAL_BUFFER = 2048;

struct RawValue {
  std::uint32_t type = TYPE_NONE;
  std::vector<std::uint8_t> data;
  bool operator==(const RawValue&) const = default;
};

struct KeyImpl;

// An open key. Closed when the object goes away, on every path.
class Key {
 public:
  Key() noexcept;
  Key(Key&&) noexcept;
  Key& operator=(Key&&) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();

  // Creates the key (and the keys above it) or opens an existing one, with KEY_WRITE.
  static Result<Key> create(Hive hive, std::string_view path);
  // Opens an existing key with the given access (KEY_READ_ACCESS or KEY_WRITE_ACCESS).
  static Result<Key> open(Hive hive, std::string_view path, std::uint32_t access);

  bool is_open() const noexcept { return impl_ != nullptr; }
  void close() noexcept;

  // Sets a value to exactly these bytes. The empty name is the key's default value.
  Result<void> set_raw(std::string_view name, std::uint32_t type,
                       std::span<const std::uint8_t> bytes);
  Result<void> set_string(std::string_view name, std::string_view utf8);  // REG_SZ
  Result<void> set_dword(std::string_view name, std::uint32_t value);     // REG_DWORD

  Result<RawValue> query(std::string_view name) const;
  // A text value (see text_of_value); other types fail.
  Result<std::string> query_text(std::string_view name) const;

  Result<void> delete_value(std::string_view name);

 private:
  explicit Key(std::unique_ptr<KeyImpl> impl) noexcept;
  std::unique_ptr<KeyImpl> impl_;
};

// Deletes the key with all its values and subkeys.
Result<void> delete_tree(Hive hive, std::string_view path);

// REG_SZ bytes: UTF-16LE code units and one NUL unit.
std::vector<std::uint8_t> sz_bytes(std::string_view utf8);
// REG_DWORD bytes: four bytes, little-endian.
std::vector<std::uint8_t> dword_bytes(std::uint32_t value);

// The text of a value: REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ only (nullopt otherwise);
// UTF-16 decoded with U+FFFD for unpaired surrogates; trailing NULs removed; in REG_MULTI_SZ
// every other NUL becomes "\n". REG_EXPAND_SZ is not expanded.
std::optional<std::string> text_of_value(const RawValue& value);

namespace testing {
// Makes Key::set_raw of the value `value_name` in the key `key_path` (both compared without
// regard to case) fail with the OS error `code` without touching the registry, until
// cleared. For tests of what a failing value does to the steps after it.
void fail_value(std::string_view key_path, std::string_view value_name, std::uint32_t code);
void clear_failures();
// The code for "access denied" on this platform (ERROR_ACCESS_DENIED / EACCES).
std::uint32_t access_denied_code();
}  // namespace testing

}  // namespace vl::reg

// The registry on Advapi32.

#include <windows.h>

#include "system/error_text.hpp"
#include "system/registry.hpp"
#include "system/registry_internal.hpp"
#include "system/utf.hpp"

namespace vl::reg {

struct KeyImpl {
  HKEY handle = nullptr;
  std::string path;
  ~KeyImpl() {
    if (handle) RegCloseKey(handle);
  }
};

namespace {

HKEY root_of(Hive hive) {
  return hive == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

Error status_error(LSTATUS status) { return Err(os_error_text(static_cast<std::uint32_t>(status))); }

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
  HKEY h = nullptr;
  const LSTATUS status = RegCreateKeyExW(root_of(hive), to_wide(path).c_str(), 0, nullptr, 0,
                                         KEY_WRITE_ACCESS, nullptr, &h, nullptr);
  if (status != ERROR_SUCCESS) return status_error(status);
  auto impl = std::make_unique<KeyImpl>();
  impl->handle = h;
  impl->path = std::string(path);
  return Key(std::move(impl));
}

Result<Key> Key::open(Hive hive, std::string_view path, std::uint32_t access) {
  HKEY h = nullptr;
  const LSTATUS status = RegOpenKeyExW(root_of(hive), to_wide(path).c_str(), 0, access, &h);
  if (status != ERROR_SUCCESS) return status_error(status);
  auto impl = std::make_unique<KeyImpl>();
  impl->handle = h;
  impl->path = std::string(path);
  return Key(std::move(impl));
}

Result<void> Key::set_raw(std::string_view name, std::uint32_t type,
                          std::span<const std::uint8_t> bytes) {
  if (!impl_) return status_error(ERROR_INVALID_HANDLE);
  if (auto code = detail::injected_failure(impl_->path, name)) return Err(os_error_text(*code));
  const LSTATUS status = RegSetValueExW(impl_->handle, to_wide(name).c_str(), 0, type,
                                        bytes.data(), static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) return status_error(status);
  return Ok();
}

Result<RawValue> Key::query(std::string_view name) const {
  if (!impl_) return status_error(ERROR_INVALID_HANDLE);
  const std::wstring wname = to_wide(name);
  RawValue value;
  value.data.resize(QUERY_INITIAL_BUFFER);
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(value.data.size());
    const LSTATUS status =
        RegQueryValueExW(impl_->handle, wname.c_str(), nullptr, &type, value.data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      value.data.resize(size > value.data.size() ? size : value.data.size() * 2);
      continue;
    }
    if (status != ERROR_SUCCESS) return status_error(status);
    value.type = type;
    value.data.resize(size);
    return value;
  }
}

Result<void> Key::delete_value(std::string_view name) {
  if (!impl_) return status_error(ERROR_INVALID_HANDLE);
  const LSTATUS status = RegDeleteValueW(impl_->handle, to_wide(name).c_str());
  if (status != ERROR_SUCCESS) return status_error(status);
  return Ok();
}

Result<void> delete_tree(Hive hive, std::string_view path) {
  // An empty subkey would name the whole hive.
  if (path.empty()) return status_error(ERROR_INVALID_PARAMETER);
  const LSTATUS status = RegDeleteTreeW(root_of(hive), to_wide(path).c_str());
  if (status != ERROR_SUCCESS) return status_error(status);
  return Ok();
}

namespace testing {
std::uint32_t access_denied_code() { return ERROR_ACCESS_DENIED; }
}  // namespace testing

}  // namespace vl::reg

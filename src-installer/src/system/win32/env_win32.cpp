#include <windows.h>

#include "system/env.hpp"
#include "system/utf.hpp"

namespace vl {

std::optional<std::string> env_var(std::string_view name) {
  const std::wstring wname = to_wide(name);
  std::wstring buffer(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set but empty
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  auto text = from_wide_strict(buffer);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

bool set_env_var(std::string_view name, const std::optional<std::string>& value) {
  return SetEnvironmentVariableW(to_wide(name).c_str(),
                                 value ? to_wide(*value).c_str() : nullptr) != 0;
}

std::optional<std::string> folder_var(std::string_view name) { return env_var(name); }

}  // namespace vl

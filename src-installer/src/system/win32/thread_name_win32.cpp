#include <windows.h>

#include "system/thread_name.hpp"
#include "system/utf.hpp"

namespace vl::sys {
namespace {

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// An export of kernel32 on the systems that have it; null elsewhere.
template <typename Fn>
Fn kernel32_export(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

}  // namespace

void name_current_thread(std::string_view name) {
  if (auto set = kernel32_export<SetDescription>("SetThreadDescription"))
    (void)set(GetCurrentThread(), to_wide(name).c_str());
}

std::string current_thread_name() {
  auto get = kernel32_export<GetDescription>("GetThreadDescription");
  PWSTR description = nullptr;
  if (get == nullptr || FAILED(get(GetCurrentThread(), &description)) || description == nullptr)
    return {};
  std::string name = from_wide_lossy(description);
  LocalFree(description);
  return name;
}

}  // namespace vl::sys

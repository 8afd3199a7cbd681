#pragma once
// Finding and starting the WebView2 runtime without the vendor's loader DLL, and the Windows
// texts of the shell's errors.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "shell/webview2.hpp"

namespace shell::detail::wv2 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// "<system message> (os error N)"; "Unknown error (os error N)" when the system has none.
std::string os_error_text(DWORD code);
// "<description> (0xXXXXXXXX)", the description being the system's message for the code;
// the HRESULT alone when the system has none.
std::string com_error_text(HRESULT hr);

// The override variable that names a fixed-version runtime folder.
inline constexpr const wchar_t* kFixedFolderVariable = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

struct RuntimeLocation {
  std::wstring dll;  // full path of EmbeddedBrowserWebView.dll
  std::int32_t type = webview2::kInstalledRuntime;
};

// The runtime to start: the folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (a relative
// folder counts from the executable's folder), else the installed runtime's versioned folder
// from the EdgeUpdate client state (32-bit registry view; per machine, then per user; stable
// channel first). The DLL lies in "<folder>\EBWebView\<process architecture>\".
Result<RuntimeLocation> find_runtime();

// The web view's profile folder: `identifier` inside the local application-data known folder.
Result<std::wstring> profile_folder(std::string_view identifier);

// Loads the runtime DLL by its full path (kept loaded for the life of the process) and asks
// it for an environment; `handler` is called later, on this thread's message loop. Fails when
// the DLL or its export is missing or the call fails at once.
Result<void> start_environment(const RuntimeLocation& runtime, const std::wstring& profile,
                               webview2::EnvironmentCompletedHandler* handler);

// The text of an environment that could not be created.
std::string environment_error(HRESULT hr);

}  // namespace shell::detail::wv2

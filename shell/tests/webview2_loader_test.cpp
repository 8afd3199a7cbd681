// Finding the WebView2 runtime and the loader's errors, without a runtime: the override
// variable, the EdgeUpdate client state in the 32-bit registry view, a DLL that is missing
// and one without the environment export.

#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "../src/webview2/runtime_loader.hpp"

namespace {

namespace wv2 = shell::detail::wv2;

constexpr const wchar_t* kStableClientState =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kBetaClientState =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";

std::wstring exe_folder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/"));
}

// The override variable and the registry values a case sets, removed again at its end.
class RuntimeLookup : public ::testing::Test {
 protected:
  void TearDown() override {
    SetEnvironmentVariableW(wv2::kFixedFolderVariable, nullptr);
    for (auto& [hive, key] : written_) RegDeleteKeyExW(hive, key.c_str(), KEY_WOW64_32KEY, 0);
  }
  void set_folder(const wchar_t* folder) {
    SetEnvironmentVariableW(wv2::kFixedFolderVariable, folder);
  }
  void register_runtime(HKEY hive, const wchar_t* key, const std::wstring& folder) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    written_.emplace_back(hive, key);
  }
  std::vector<std::pair<HKEY, std::wstring>> written_;
};

TEST_F(RuntimeLookup, NothingInstalledAndNoOverrideIsAnError) {
  set_folder(nullptr);
  auto found = wv2::find_runtime();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(),
            "failed to find the WebView2 runtime: it is not installed and "
            "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER is not set");
}

TEST_F(RuntimeLookup, TheOverrideNamesAFixedVersionFolderAndWinsOverTheRegistry) {
  register_runtime(HKEY_CURRENT_USER, kStableClientState, L"C:\\installed\\144.0.1.2");
  struct Case {
    const wchar_t* folder;
    std::wstring dll;
  } cases[] = {
      {L"C:\\fixed\\runtime", L"C:\\fixed\\runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {L"C:\\fixed\\runtime\\", L"C:\\fixed\\runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {L"\\\\server\\share\\rt", L"\\\\server\\share\\rt\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      // A relative folder counts from the executable's folder.
      {L"rt", exe_folder() + L"\\rt\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
  };
  for (const auto& c : cases) {
    set_folder(c.folder);
    auto found = wv2::find_runtime();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found.value().dll, c.dll);
    EXPECT_EQ(found.value().type, shell::webview2::kFixedVersionRuntime);
  }
}

TEST_F(RuntimeLookup, AnInstalledRuntimeIsFoundPerMachineBeforePerUserStableFirst) {
  set_folder(nullptr);
  register_runtime(HKEY_CURRENT_USER, kBetaClientState, L"C:\\beta\\145.0.0.1");
  auto found = wv2::find_runtime();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value().dll, L"C:\\beta\\145.0.0.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  EXPECT_EQ(found.value().type, shell::webview2::kInstalledRuntime);

  register_runtime(HKEY_CURRENT_USER, kStableClientState, L"C:\\user\\144.0.3719.77");
  found = wv2::find_runtime();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value().dll,
            L"C:\\user\\144.0.3719.77\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");

  register_runtime(HKEY_LOCAL_MACHINE, kStableClientState, L"C:\\machine\\144.0.3719.77");
  found = wv2::find_runtime();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value().dll,
            L"C:\\machine\\144.0.3719.77\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

TEST(RuntimeStart, AMissingDllOrExportIsAnOsErrorNamingThePath) {
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring without_export = std::wstring(system, n) + L"\\version.dll";
  struct Case {
    std::wstring dll;
    std::string prefix;
    DWORD code;
  } cases[] = {
      {L"C:\\no\\such\\EmbeddedBrowserWebView.dll",
       "failed to load the WebView2 runtime C:\\no\\such\\EmbeddedBrowserWebView.dll: ",
       ERROR_MOD_NOT_FOUND},
      {without_export,
       "failed to find CreateWebViewEnvironmentWithOptionsInternal in " +
           wv2::narrow(without_export) + ": ",
       ERROR_PROC_NOT_FOUND},
  };
  for (const auto& c : cases) {
    auto started = wv2::start_environment({c.dll, shell::webview2::kFixedVersionRuntime},
                                          L"C:\\profile", nullptr);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.prefix + wv2::os_error_text(c.code));
    EXPECT_NE(started.error().find("(os error " + std::to_string(c.code) + ")"),
              std::string::npos);
  }
}

TEST(ErrorTexts, ComAndOsErrorsFollowTheConvention) {
  // A code the system has a message for, and one it has none for.
  EXPECT_EQ(wv2::com_error_text(HRESULT(0x80041234)), "0x80041234");
  std::string known = wv2::com_error_text(E_OUTOFMEMORY);
  EXPECT_NE(known.find(" (0x8007000E)"), std::string::npos) << known;
  EXPECT_GT(known.size(), std::string(" (0x8007000E)").size()) << known;
  EXPECT_EQ(wv2::os_error_text(0x2A7F1234u), "Unknown error (os error 712970804)");
  EXPECT_EQ(wv2::environment_error(HRESULT(0x80041234)),
            "failed to create the WebView2 environment: 0x80041234");
}

}  // namespace

#endif

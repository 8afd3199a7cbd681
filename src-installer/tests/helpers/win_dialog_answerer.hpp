#pragma once
// Windows tests only: answers a dialog that the code under test shows, as a person would.
// A thread waits for a top-level window with the given title, keeps what it showed, and
// presses one of its buttons.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vl::testing_support {

class DialogAnswerer {
 public:
  // `typed`: text put into the dialog's first edit field (a file name box) before the button
  // is pressed.
  DialogAnswerer(std::wstring title, int button_id, std::wstring typed = {})
      : title_(std::move(title)), button_(button_id), typed_(std::move(typed)),
        thread_([this] { run(); }) {}
  ~DialogAnswerer() {
    stop_ = true;
    thread_.join();
  }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // Waits until the dialog was answered or given up on.
  void wait() {
    while (!finished_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool found() const { return found_; }
  // The text of the message box's message (the static control 0xFFFF), if it has one.
  const std::wstring& message() const { return message_; }
  HWND owner() const { return owner_; }

 private:
  void run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      HWND dialog = FindWindowW(nullptr, title_.c_str());
      if (dialog != nullptr && IsWindowVisible(dialog)) {
        wchar_t text[1024] = {};
        GetDlgItemTextW(dialog, 0xFFFF, text, 1024);
        message_ = text;
        owner_ = GetWindow(dialog, GW_OWNER);
        found_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!typed_.empty()) {
          EnumChildWindows(dialog, &type_into_first_edit, reinterpret_cast<LPARAM>(this));
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
        // A dialog that does not close on that button is cancelled, so that a test fails
        // instead of waiting for ever.
        for (int i = 0; i < 60 && IsWindow(dialog); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    finished_ = true;
  }

  static BOOL CALLBACK type_into_first_edit(HWND child, LPARAM self) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (lstrcmpiW(cls, L"Edit") != 0) return TRUE;
    SetWindowTextW(child, reinterpret_cast<DialogAnswerer*>(self)->typed_.c_str());
    return FALSE;
  }

  std::wstring title_;
  int button_;
  std::wstring typed_;
  std::atomic<bool> stop_{false}, finished_{false}, found_{false};
  std::wstring message_;
  HWND owner_ = nullptr;
  std::thread thread_;
};

// Whether windows can be shown here (wine needs a display for its window driver).
inline bool can_show_windows() {
  wchar_t display[256];
  return GetEnvironmentVariableW(L"DISPLAY", display, 256) > 0;
}

}  // namespace vl::testing_support

#pragma once
// The system's own dialogs: the folder chooser, a yes/no information box, and opening a web
// address with the desktop's default handler.
//
// Windows: the common item dialog (IFileOpenDialog), MessageBoxW, ShellExecuteW.
// Linux: GTK's folder chooser and message dialog, and the desktop's default handler for the
// address (g_app_info_launch_default_for_uri).

#include <optional>
#include <string>
#include <string_view>

namespace vl::sys {

// The native handle of the window that owns a dialog: an HWND on Windows, a GtkWindow* on
// Linux; null for none.
using NativeWindow = void*;

// The steps of the folder chooser that can fail with an error the user sees.
enum class FolderDialogStep {
  Create,          // the dialog object could not be made
  GetOptions,      // its options could not be read
  SetOptions,      // its options could not be set
  Show,            // it could not be shown
  GetResult,       // the chosen item could not be taken
  GetDisplayName,  // the item has no file-system path
  Convert,         // the path is not valid Unicode text
};

struct FolderDialogResult {
  enum class Kind { Chosen, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::string folder;  // Chosen: the folder exactly as the dialog gave it
  FolderDialogStep failed_step = FolderDialogStep::Create;  // Failed: where
  std::string cause;   // Failed: the system's description of the cause
};

// Shows the folder chooser, modal to `owner` when there is one, with the title and, when
// given, opened at `start_folder`; returns when the user closes it. Must not be called on the
// UI thread: on Windows it runs its own modal loop on the calling thread (which it gives a
// single-threaded COM apartment for the call); on Linux it asks the UI thread to show GTK's
// dialog and waits for the answer.
FolderDialogResult show_folder_dialog(NativeWindow owner, std::string_view title,
                                      const std::optional<std::string>& start_folder);

// Shows a modal information box without owner with the buttons Yes and No; true for Yes.
bool ask_yes_no(std::string_view caption, std::string_view text);

// Opens the address with the system's default handler for web addresses. Failures are
// not reported.
void open_web_address(std::string_view address);

}  // namespace vl::sys

// The dialogs of the linux build, with GTK. GTK is used from the UI thread only: the folder
// chooser, called from a worker, asks the UI thread to show the dialog and waits for the
// user's answer; the UI thread's loop keeps running meanwhile.

#include "system/dialogs.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace vl::sys {
namespace {

struct FolderDialogCall {
  GtkWindow* owner = nullptr;
  std::string title;
  std::optional<std::string> start_folder;

  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  FolderDialogResult result;

  void finish(FolderDialogResult r) {
    std::lock_guard lock(mutex);
    if (done) return;
    result = std::move(r);
    done = true;
    done_cv.notify_all();
  }
};

FolderDialogResult failed(FolderDialogStep step, std::string cause) {
  FolderDialogResult r;
  r.kind = FolderDialogResult::Kind::Failed;
  r.failed_step = step;
  r.cause = std::move(cause);
  return r;
}

FolderDialogResult answer_of(GtkFileChooser* chooser, int response) {
  if (response != GTK_RESPONSE_ACCEPT) return FolderDialogResult{};
  gchar* name = gtk_file_chooser_get_filename(chooser);
  if (name == nullptr) {
    return failed(FolderDialogStep::GetDisplayName, "the chosen item is not a local folder");
  }
  std::string folder(name);
  g_free(name);
  if (!g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr)) {
    return failed(FolderDialogStep::Convert, "invalid utf-8 in the folder name");
  }
  FolderDialogResult chosen;
  chosen.kind = FolderDialogResult::Kind::Chosen;
  chosen.folder = std::move(folder);
  return chosen;
}

// Each shown dialog holds one reference to its call until it is gone.
using CallRef = std::shared_ptr<FolderDialogCall>;

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* call = static_cast<CallRef*>(data);
  (*call)->finish(answer_of(GTK_FILE_CHOOSER(dialog), response));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* call = static_cast<CallRef*>(data);
  (*call)->finish(FolderDialogResult{});  // closed without an answer (its owner went away)
  delete call;
}

// The owner only while it is still one of the application's windows: it may have closed
// between the worker's request and now.
GtkWindow* live_window(GtkWindow* candidate) {
  if (candidate == nullptr) return nullptr;
  GList* windows = gtk_window_list_toplevels();
  const bool alive = g_list_find(windows, candidate) != nullptr;
  g_list_free(windows);
  return alive ? candidate : nullptr;
}

gboolean show_on_ui_thread(gpointer data) {
  auto* call = static_cast<CallRef*>(data);
  FolderDialogCall& c = **call;
  c.owner = live_window(c.owner);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      c.title.c_str(), c.owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, g_dgettext("gtk30", "_Select"),
      GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) {
    c.finish(failed(FolderDialogStep::Create, "GTK could not create the folder chooser"));
    delete call;
    return G_SOURCE_REMOVE;
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (c.start_folder) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), c.start_folder->c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), call);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), call);
  gtk_window_present(GTK_WINDOW(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

FolderDialogResult show_folder_dialog(NativeWindow owner, std::string_view title,
                                      const std::optional<std::string>& start_folder) {
  auto call = std::make_shared<FolderDialogCall>();
  call->owner = static_cast<GtkWindow*>(owner);  // checked on the UI thread
  call->title = std::string(title);
  call->start_folder = start_folder;
  // Always queued to the default context, which the UI thread runs: the dialog is never
  // created on this thread, even when the UI thread's loop is not running at this moment.
  g_idle_add(show_on_ui_thread, new CallRef(call));
  std::unique_lock lock(call->mutex);
  call->done_cv.wait(lock, [&] { return call->done; });
  return call->result;
}

bool ask_yes_no(std::string_view caption, std::string_view text) {
  if (!gtk_init_check(nullptr, nullptr)) {
    // No display to show the box on: say it where whoever started us can read it.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return false;
  }
  const std::string message(text);
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_YES_NO, "%s", message.c_str());
  const std::string title(caption);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration();
  return response == GTK_RESPONSE_YES;
}

void open_web_address(std::string_view address) {
  const std::string uri(address);
  (void)g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
}

}  // namespace vl::sys

#include "folder_chooser.hpp"

#include "paths.hpp"
#include "system/fs.hpp"
#include "white_space.hpp"

namespace vl {
namespace {

std::optional<std::string> file_name_of(std::string_view p, PathRules rules) {
  return rules == PathRules::Windows ? path::windows::file_name(p) : path::posix::file_name(p);
}

std::optional<std::string> parent_of(std::string_view p, PathRules rules) {
  return rules == PathRules::Windows ? path::windows::parent(p) : path::posix::parent(p);
}

std::string join_of(std::string_view folder, std::string_view name, PathRules rules) {
  return rules == PathRules::Windows ? path::windows::join(folder, name)
                                     : path::posix::join(folder, name);
}

// Exactly seven bytes equal to "vorlane" when A-Z are folded to a-z; nothing else is folded.
bool is_vorlane_name(std::string_view name) {
  constexpr std::string_view target = "vorlane";
  if (name.size() != target.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != target[i]) return false;
  }
  return true;
}

}  // namespace

std::string normalize_picked_folder(std::string_view folder, PathRules rules) {
  if (auto last = file_name_of(folder, rules); last && is_vorlane_name(*last)) {
    return std::string(folder);
  }
  return join_of(folder, "Vorlane", rules);
}

std::optional<std::string> choose_start_folder(std::string_view text, const IsDirectory& is_directory,
                                               PathRules rules) {
  const std::string folder(trim_white_space(text));
  if (!folder.empty() && is_directory(folder)) return folder;
  if (auto up = parent_of(folder, rules); up && !up->empty() && is_directory(*up)) return up;
  return std::nullopt;
}

std::optional<std::string> choose_start_folder(std::string_view text) {
  return choose_start_folder(
      text, [](const std::string& p) { return fs::is_directory(p); }, NATIVE_PATH_RULES);
}

std::string folder_dialog_error_text(sys::FolderDialogStep step, std::string_view cause) {
  std::string_view prefix;
  switch (step) {
    case sys::FolderDialogStep::Create: prefix = PICKER_CREATE_FAILED; break;
    case sys::FolderDialogStep::GetOptions: prefix = PICKER_GET_OPTIONS_FAILED; break;
    case sys::FolderDialogStep::SetOptions: prefix = PICKER_SET_OPTIONS_FAILED; break;
    case sys::FolderDialogStep::Show: prefix = PICKER_SHOW_FAILED; break;
    case sys::FolderDialogStep::GetResult: prefix = PICKER_GET_RESULT_FAILED; break;
    case sys::FolderDialogStep::GetDisplayName: prefix = PICKER_DISPLAY_NAME_FAILED; break;
    case sys::FolderDialogStep::Convert: prefix = PICKER_CONVERT_FAILED; break;
  }
  return std::string(prefix) + std::string(cause);
}

Result<std::optional<std::string>> pick_folder(sys::NativeWindow owner, std::string_view start_text) {
  const auto start = choose_start_folder(start_text);
  auto shown = sys::show_folder_dialog(owner, PICK_FOLDER_TITLE, start);
  switch (shown.kind) {
    case sys::FolderDialogResult::Kind::Cancelled:
      return std::optional<std::string>{};
    case sys::FolderDialogResult::Kind::Failed:
      return Err(folder_dialog_error_text(shown.failed_step, shown.cause));
    case sys::FolderDialogResult::Kind::Chosen:
      break;
  }
  return std::optional<std::string>{normalize_picked_folder(shown.folder)};
}

}  // namespace vl

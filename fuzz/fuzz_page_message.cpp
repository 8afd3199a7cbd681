// Page messages as the web view hands them to the shell core: any text from any address,
// through the whole path (parse, access check, built-in commands, the installer's command
// table with its argument readers). Every well-formed call is answered exactly once with a
// JSON value; anything else is dropped without an answer. The jobs, the folder dialog and
// the program start are replaced below, so nothing is installed, shown or started.
//
// Input: the first byte picks the address the message comes from; the rest is one or more
// messages separated by NUL bytes (a NUL cannot occur in JSON text).

#include <set>

#include <nlohmann/json.hpp>
#include <shell/testing.hpp>

#include "access_list.hpp"
#include "app_context.hpp"
#include "commands.hpp"
#include "fuzz_support.hpp"
#include "jobs.hpp"
#include "records.hpp"
#include "system/dialogs.hpp"
#include "system/process_start.hpp"

// ----- stand-ins for everything that would change the machine ------------------------------

namespace vl {

// The jobs report as the real ones begin and end, with the text they were given.
void start_install(EventSinkPtr sink, std::string installDir, bool, bool) {
  sink->emit("setup-progress", serialize_setup_progress({5, "检查安装路径", installDir}));
  sink->emit("setup-done", serialize_setup_done({false, installDir}));
}

void start_uninstall(EventSinkPtr sink, std::string installDir, bool) {
  sink->emit("setup-progress", serialize_setup_progress({5, "检查安装目录", installDir}));
  sink->emit("setup-done", serialize_setup_done({false, installDir}));
}

namespace sys {

// The user takes the folder the dialog opened at, or cancels when it opened nowhere.
FolderDialogResult show_folder_dialog(NativeWindow, std::string_view,
                                      const std::optional<std::string>& start_folder) {
  FolderDialogResult result;
  if (start_folder) {
    result.kind = FolderDialogResult::Kind::Chosen;
    result.folder = *start_folder;
  }
  return result;
}

Result<void> start_detached_program(const std::string&, const std::string&) {
  return Err(std::string("not started by the fuzz target"));
}

}  // namespace sys
}  // namespace vl

// ----- the target -----------------------------------------------------------------------------

namespace {

using nlohmann::json;

shell::Context installer_context() {
  shell::Context context;
  context.config = vl::app_settings();
  context.package = vl::app_metadata();
  context.access = vl::build_access_tables();
  context.assets = std::make_unique<vl::EmbeddedAssets>(vl::embedded_asset_record());
  return context;
}

// The (callback, error) ids of a message the shell must answer, if it is such a call.
std::optional<std::pair<std::uint64_t, std::uint64_t>> call_ids(std::string_view message) {
  const json msg = json::parse(message, nullptr, false);
  if (!msg.is_object()) return std::nullopt;
  auto cmd = msg.find("cmd"), ok = msg.find("callback"), fail = msg.find("error");
  if (cmd == msg.end() || !cmd->is_string() || ok == msg.end() || !ok->is_number_unsigned() ||
      fail == msg.end() || !fail->is_number_unsigned())
    return std::nullopt;
  return std::pair(ok->get<std::uint64_t>(), fail->get<std::uint64_t>());
}

// An answer script is exactly "window.<fn>(<id>,<JSON>);"; events come wrapped in try{}.
std::optional<std::pair<std::uint64_t, json>> parse_answer(const std::string& script,
                                                           const std::string& fn) {
  const std::string head = "window." + fn + "(";
  if (script.compare(0, head.size(), head) != 0) return std::nullopt;
  FUZZ_CHECK(script.size() > head.size() + 2 && script.compare(script.size() - 2, 2, ");") == 0);
  const auto comma = script.find(',', head.size());
  FUZZ_CHECK(comma != std::string::npos);
  const std::string id = script.substr(head.size(), comma - head.size());
  FUZZ_CHECK(!id.empty() && id.find_first_not_of("0123456789") == std::string::npos);
  const json value =
      json::parse(script.substr(comma + 1, script.size() - 2 - comma - 1), nullptr, false);
  FUZZ_CHECK(!value.is_discarded());
  return std::pair(std::stoull(id), value);
}

std::string scratch;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = fuzz::private_environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  shell::HeadlessApp app(installer_context(), vl::dispatch_command);
  auto window = std::make_shared<shell::RecordingWindow>(std::string(vl::SETUP_WINDOW_LABEL));
  app.add_window(window);
  const std::string page = app.local_origin() + "installer.html";
  const std::string addresses[] = {page, app.local_origin(), "https://example.invalid/x.html",
                                   ""};
  const std::string& address = addresses[data[0] % 4];

  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t answers = 0;
  for (int n = 0; n < 8 && !rest.empty(); ++n) {
    const auto cut = rest.find('\0');
    const std::string_view message = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    const auto ids = call_ids(message);
    app.post_message(std::string(vl::SETUP_WINDOW_LABEL), address, message);
    if (ids) ++answers;
    // Answers come through the UI queue (from the task pool for the folder chooser).
    const bool settled = app.drain_until([&] {
      std::size_t count = 0;
      for (const auto& script : window->scripts())
        if (parse_answer(script, app.bridge_function())) ++count;
      return count >= answers;
    });
    FUZZ_CHECK(settled);
    std::size_t count = 0;
    std::optional<std::uint64_t> last_id;
    for (const auto& script : window->scripts())
      if (auto answer = parse_answer(script, app.bridge_function())) {
        ++count;
        last_id = answer->first;
      }
    // Exactly one answer per call, to one of its two ids.
    FUZZ_CHECK(count == answers);
    if (ids) FUZZ_CHECK(last_id == ids->first || last_id == ids->second);
  }
  app.drain();
  return 0;
}

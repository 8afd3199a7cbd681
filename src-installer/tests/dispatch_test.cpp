// The command table: names, argument reading in order, answers, and the event sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <shell/testing.hpp>

#include "commands.hpp"
#include "jobs.hpp"
#include "records.hpp"

using nlohmann::json;

namespace {

// The page address that every posted message claims to come from.
constexpr const char* kPage = "vlasset://localhost/installer.html";

std::vector<shell::BridgeCall> answers_in(const shell::RecordingWindow& window,
                                          const std::string& fn) {
  // The bridge calls that the window's scripts made to the given function, each with its id and
  // value.
  return shell::bridge_calls(window.scripts(), fn);
}

struct Installer {
  // Every command goes through vl::dispatch_command. post_message finds the window by its label
  // "installer".
  Installer() : app(context(), vl::dispatch_command) {
    window = std::make_shared<shell::RecordingWindow>("installer");
    app.add_window(window);
  }
  static shell::Context context() {
    shell::Context c;
    // Fixtures share this one context; ListeningInstaller builds its own on top of it.
    c.config.identifier = "com.vorlane.setup";
    return c;
  }
  // Sends one call and waits for its answer: {true, value} or {false, error}.
  std::pair<bool, json> call(std::string_view cmd, const json& args) {
    // Two fresh ids per call, one for success and one for failure. The first call uses 1 and 2 and
    // the second 3 and 4, so an earlier call's answer never matches a later one.
    auto ok = next_id++;
    auto fail = next_id++;
    app.post_message("installer", kPage,
                     json{{"cmd", cmd}, {"callback", ok}, {"error", fail}, {"args", args}}.dump());
    std::optional<std::pair<bool, json>> found;
    // The scripts are scanned again after each drain step until either id shows up. Which of the
    // two ids matched tells success from failure.
    app.drain_until([&] {
      for (const auto& a : answers_in(*window, app.bridge_function()))
        if (a.id == ok || a.id == fail) found.emplace(a.id == ok, a.value);
      return found.has_value();
    });
    EXPECT_TRUE(found) << cmd << " was not answered";
    // The fallback keeps the test running, with a failure, when no answer came.
    return found.value_or(std::pair<bool, json>{false, "no answer"});
  }
  shell::HeadlessApp app;
  std::shared_ptr<shell::RecordingWindow> window;
  std::uint64_t next_id = 1;
};

}  // namespace

TEST(Dispatch, NamesOutsideTheTableAreDeclined) {
  Installer installer;
  // Names match exactly. Case, a missing or extra letter, a trailing blank, hyphens for
  // underscores, the empty name and a camel-case name are all declined.
  for (const char* name : {"Launch_app", "launch_ap", "launch_appx", "get_setup_state ",
                           "GET_SETUP_STATE", "close-setup-window", "", "startInstall"}) {
    auto [ok, value] = installer.call(name, json::object());
    EXPECT_FALSE(ok) << name;
    EXPECT_EQ(value, "command " + std::string(name) + " not found");
  }
  // A declined name touches no window and asks no exit.
  EXPECT_TRUE(installer.window->calls().empty());
  EXPECT_FALSE(installer.app.exit_requested());
}

TEST(Dispatch, ArgumentsAreReadInOrderAndTheFirstFailureAnswers) {
  struct Case {
    const char* command;
    json args;
    std::string error;
  } cases[] = {
      {"start_install", {{"createDesktopShortcut", true}, {"autostart", true}},
       "command start_install missing required key installDir"},
      {"start_install", {{"installDir", "C:\\V"}, {"createDesktopShortcut", "true"}, {"autostart", true}},
       "invalid args `createDesktopShortcut` for command `start_install`: invalid type: "
       "string \"true\", expected a boolean"},
      {"start_install", {{"installDir", "C:\\V"}, {"createDesktopShortcut", true}},
       "command start_install missing required key autostart"},
      {"start_install", {{"installDir", 5}, {"autostart", "x"}},
       "invalid args `installDir` for command `start_install`: invalid type: number 5, "
       "expected a string"},
      {"start_install", {{"installDir", "C:\\V"}, {"createDesktopShortcut", true}, {"autostart", nullptr}},
       "invalid args `autostart` for command `start_install`: invalid type: null, expected a "
       "boolean"},
      {"start_uninstall", {{"deleteData", true}},
       "command start_uninstall missing required key installDir"},
      {"start_uninstall", {{"installDir", "C:\\V"}, {"deleteData", 0}},
       "invalid args `deleteData` for command `start_uninstall`: invalid type: number 0, "
       "expected a boolean"},
      {"launch_app", json::object(), "command launch_app missing required key installDir"},
      {"launch_app", {{"InstallDir", "C:\\V"}}, "command launch_app missing required key installDir"},
      {"pick_install_dir", json::object(), "command pick_install_dir missing required key currentDir"},
      {"pick_install_dir", {{"currentDir", false}},
       "invalid args `currentDir` for command `pick_install_dir`: invalid type: boolean "
       "`false`, expected a string"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case, so ids, scripts and window calls never carry over from the case
    // before.
    Installer installer;
    auto [ok, value] = installer.call(c.command, c.args);
    EXPECT_FALSE(ok) << c.command << " " << c.args;
    EXPECT_EQ(value, c.error) << c.command << " " << c.args;
  }
}

TEST(Dispatch, WindowCommandsNeedTheCallingWindow) {
  // A request handed straight to the table, as from a web view without a window.
  for (const char* name : {"show_setup_window", "minimize_setup_window", "pick_install_dir"}) {
    // The app gets no command function here, and the request below is handed to the table directly
    // with no window attached.
    shell::HeadlessApp app(Installer::context());
    // The chooser's task answers from a worker of the pool: the answer is handed over
    // under a lock.
    std::mutex mutex;
    std::optional<std::pair<bool, json>> got;
    shell::Request r;
    r.command = name;
    r.args = {{"currentDir", "C:\\"}};
    r.app = app.handle();
    r.responder = shell::Responder(
        [&](bool ok, json v) {
          std::lock_guard lock(mutex);
          got.emplace(ok, v);
        },
        name);
    // true means the name was in the table, even though its answer is a refusal.
    EXPECT_TRUE(vl::dispatch_command(std::move(r)));
    // ASSERT so that got is never read before an answer arrived.
    ASSERT_TRUE(app.drain_until([&] {
      std::lock_guard lock(mutex);
      return got.has_value();
    })) << name;
    std::lock_guard lock(mutex);
    EXPECT_FALSE(got->first);
    EXPECT_EQ(got->second, "command " + std::string(name) + " was not called from a window");
  }
}

TEST(Dispatch, WindowBodiesAndClose) {
  Installer installer;
  // Unknown arguments are ignored, and the answer is null.
  auto [shown, shown_value] = installer.call("show_setup_window", {{"extra", 1}});
  EXPECT_TRUE(shown);
  EXPECT_EQ(shown_value, nullptr);
  auto calls = installer.window->calls();
  // find rather than an exact list, since the look adds window calls of its own around show and
  // set_focus.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "show"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set_focus"), calls.end());

  auto [minimized, minimized_value] = installer.call("minimize_setup_window", json::object());
  EXPECT_TRUE(minimized);
  EXPECT_EQ(installer.window->calls().back(), "minimize");

  EXPECT_FALSE(installer.app.exit_requested());
  // Closing answers null and asks the app to exit with code 0, which it had not asked before.
  auto [closed, closed_value] = installer.call("close_setup_window", json::object());
  EXPECT_TRUE(closed);
  EXPECT_EQ(closed_value, nullptr);
  EXPECT_TRUE(installer.app.exit_requested());
  EXPECT_EQ(installer.app.exit_code(), 0);
}

TEST(Dispatch, SetupStateAnswersTheRecord) {
  Installer installer;
  // Arguments are ignored here too. The answer must be an object with exactly the five sorted keys
  // below.
  auto [ok, state] = installer.call("get_setup_state", {{"ignored", true}});
  ASSERT_TRUE(ok) << state;
  ASSERT_TRUE(state.is_object());
  std::vector<std::string> keys;
  for (auto it = state.begin(); it != state.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"default_dir", "existing_install", "mode",
                                            "payload_size_bytes", "version"}));
  // The record goes to the page as written, fields in their order.
  bool in_order = false;
  for (const auto& script : installer.window->scripts())
    in_order |= script.find(",{\"mode\":\"install\",\"version\":\"0.8.0\",\"default_dir\":") !=
                std::string::npos;
  EXPECT_TRUE(in_order);
  EXPECT_EQ(state["mode"], "install");
  EXPECT_EQ(state["version"], "0.8.0");
  // The size must arrive as an unsigned JSON number.
  EXPECT_TRUE(state["payload_size_bytes"].is_number_unsigned());
}

// The window "installer" listening to the jobs' two events: "setup-progress" with handler
// 1, "setup-done" with handler 2.
struct ListeningInstaller {
  ListeningInstaller() : app(context(), vl::dispatch_command) {
    app.add_window(window);
    // Listen replies use ids 101/102 and 201/202, apart from handler ids 1 and 2, so later event
    // deliveries can be told apart. The drain processes both listens before any test emits.
    for (auto [event, handler] : {std::pair{"setup-progress", 1}, std::pair{"setup-done", 2}})
      app.post_message("installer", kPage,
                       json{{"cmd", "plugin:event|listen"}, {"callback", 100 + handler},
                            {"error", 200 + handler},
                            {"args", {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}}}}
                           .dump());
    app.drain();
  }
  static shell::Context context() {
    shell::CommandGrant grant;
    grant.window_patterns = {"installer"};
    shell::Context c = Installer::context();
    // plugin:event|listen is granted to windows matching "installer", and the context otherwise
    // equals the plain fixture's.
    c.access.allowed["plugin:event|listen"] = {grant};
    return c;
  }
  shell::HeadlessApp app;
  std::shared_ptr<shell::RecordingWindow> window =
      std::make_shared<shell::RecordingWindow>("installer");
};

TEST(EventSink, PayloadsArriveAsJson) {
  ListeningInstaller listening;
  auto& app = listening.app;
  auto& window = listening.window;

  // The sink is used from another thread. After the join, drain hands its queued events to the
  // window.
  auto sink = vl::make_shell_event_sink(app.handle());
  std::thread job([&] {
    sink->emit("setup-progress", vl::serialize_setup_progress({100, "安装已完成", "Vorlane 已就绪"}));
    sink->emit("setup-done", vl::serialize_setup_done({true, std::nullopt}));
    sink->emit("setup-done", "not json");  // a payload that is no JSON is not sent
  });
  job.join();
  app.drain();
  std::vector<json> events;
  // Each event reaches the page as a bridge call to its handler id, with event and payload fields.
  for (const auto& a : answers_in(*window, app.bridge_function()))
    if (a.id == 1 || a.id == 2) events.push_back(a.value);
  // Exactly two arrive, because the third payload was not JSON.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "setup-progress");
  EXPECT_EQ(events[0]["payload"],
            (json{{"percent", 100}, {"stage", "安装已完成"}, {"detail", "Vorlane 已就绪"}}));
  EXPECT_TRUE(events[0]["payload"]["percent"].is_number());
  EXPECT_EQ(events[1]["event"], "setup-done");
  EXPECT_EQ(events[1]["payload"], (json{{"ok", true}, {"error", nullptr}}));
  std::string all;
  for (const auto& script : window->scripts()) all += script;
  // A raw text check, so the non-ASCII stage and detail strings and the field order reach the
  // script as written.
  EXPECT_NE(all.find(R"("payload":{"percent":100,"stage":"安装已完成","detail":"Vorlane 已就绪"})"),
            std::string::npos);
  EXPECT_NE(all.find(R"("payload":{"ok":true,"error":null})"), std::string::npos);
}

TEST(EventSink, JobThreadsReportWhileTheWindowCloses) {
  // Several jobs report from their own threads while the UI thread closes the window that
  // listens: nothing reaches the window once it is gone, every job still ends, and the app
  // ends with 0 (the ThreadSanitizer build checks the hand-over for races).
  ListeningInstaller listening;
  auto& app = listening.app;
  auto& window = listening.window;

  // The shell's sink, counting the ends of the jobs as they are sent.
  struct Counting final : vl::EventSink {
    vl::EventSinkPtr shell_sink;
    std::atomic<int> done{0};
    void emit(std::string_view event, const std::string& payload) override {
      shell_sink->emit(event, payload);
      // The count rises after forwarding returns, so done reaching kJobs means every job has
      // finished its last emit.
      if (event == "setup-done") ++done;
    }
  };
  auto sink = std::make_shared<Counting>();
  sink->shell_sink = vl::make_shell_event_sink(app.handle());
  constexpr int kJobs = 6;
  // A folder text the first check refuses: the jobs touch nothing on the disk.
  for (int i = 0; i < kJobs; ++i) vl::start_install(sink, "", false, false);
  app.drain();
  app.remove_window("installer");
  // A snapshot taken once the window is gone; later drains must not add to it.
  const std::size_t delivered = window->scripts().size();
  EXPECT_TRUE(app.drain_until([&] { return sink->done == kJobs; }));
  // A second drain, so anything queued after the last job ended is also handled.
  app.drain();
  EXPECT_EQ(window->scripts().size(), delivered);
  // By the end the app has asked to exit, with code 0.
  EXPECT_TRUE(app.exit_requested());
  EXPECT_EQ(app.exit_code(), 0);
}

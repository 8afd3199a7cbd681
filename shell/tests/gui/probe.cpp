// A program that links the shell with a small page of its own and checks, from both sides,
// that the bridge works in a real web view: the page runs its checks and reports them with
// `probe_report`; the program adds what it sees of the window and exits 0 when all passed.
// Exits 77 (skipped) without a display.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <gtk/gtk.h>

#include <shell/app.hpp>
#include <shell/testing.hpp>

namespace {

constexpr const char* kHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<script type="module" crossorigin src="/assets/probe-main.js?v=1"></script>
<link rel="stylesheet" crossorigin href="/assets/probe.css"></head>
<body><div id="bar" data-vl-drag-region>drag here <button id="b">button</button></div></body></html>
)HTML";

constexpr const char* kShared = R"JS(
export const host = window.__vlHost;
export function expectReject(promise) {
  return promise.then((v) => "resolved: " + JSON.stringify(v), (e) => e);
}
)JS";

constexpr const char* kMain = R"JS(
import { host, expectReject } from "./probe-shared.js";
const r = {};
async function run() {
  r.frozen = Object.isFrozen(host);
  try { window.__vlHost = null; } catch (e) {}
  r.stillThere = window.__vlHost === host;
  r.cssApplied = getComputedStyle(document.body).marginTop === "7px";
  r.echo = await host.invoke("probe_echo", { text: "安装", n: 3 });
  r.notFound = await expectReject(host.invoke("probe_missing", {}));
  r.refused = await expectReject(host.invoke("plugin:window|hide", {}));
  r.badArgs = await expectReject(host.invoke("probe_echo", [1, 2]));
  const missing = await fetch("/missing.js");
  r.missing = [missing.status, missing.headers.get("content-type"), await missing.text()];
  const page = await fetch("/probe.html?mode=uninstall#x");
  r.page = [page.status, page.headers.get("content-type"), page.headers.get("content-security-policy")];
  const js = await fetch("/assets/probe-shared.js");
  r.jsType = js.headers.get("content-type");
  // An event emitted by a worker thread of the host reaches a listener.
  const ticks = [];
  let gotTick;
  const ticked = new Promise((resolve) => (gotTick = resolve));
  const handler = host.callback((record) => { ticks.push(record); gotTick(); }, false);
  const eventId = await host.invoke("plugin:event|listen", { event: "tick", target: { kind: "Any" }, handler });
  await host.invoke("probe_tick_from_worker", {});
  await ticked;
  r.tick = ticks[0];
  r.tickIdMatches = ticks[0].id === eventId;
  await host.invoke("plugin:event|unlisten", { event: "tick", eventId });
  host.unregisterCallback(handler);
  // Animation frames run while the window is still hidden.
  await new Promise((resolve) => requestAnimationFrame(resolve));
  r.frame = true;
  r.visibleBefore = await host.invoke("plugin:window|is_visible", {});
  // Shown only once the page has been still for a while.
  await new Promise((resolve) => setTimeout(resolve, 700));
  await host.invoke("probe_show", {});
  r.visibleAfter = await host.invoke("plugin:window|is_visible", {});
  await host.invoke("probe_report", r);
}
run().catch((e) => host.invoke("probe_report", { error: String(e && e.stack || e) }));
)JS";

constexpr const char* kCss =
    "body { margin: 7px; background: #0a0a0b; color: #eee; }\n"
    "#bar { background: #4f46e5; height: 40px; }\n";

std::vector<std::string> failures;
bool hidden_at_setup = false;
std::string title_at_setup;

void check(bool ok, const std::string& what) {
  if (!ok) failures.push_back(what);
}

bool handle(shell::Request request) {
  using nlohmann::json;
  auto& r = request.responder;
  if (request.command == "probe_echo") return r.resolve(request.args), true;
  if (request.command == "probe_show") {
    auto window = shell::read_window(request);
    if (!window) return r.reject(window.error()), true;
    window.value().show();
    return r.resolve(nullptr), true;
  }
  if (request.command == "probe_tick_from_worker") {
    auto app = request.app;
    std::thread([app] { app.emit("tick", json{{"n", 1}, {"from", "worker"}}); }).detach();
    return r.resolve(nullptr), true;
  }
  if (request.command == "probe_report") {
    const json& a = request.args;
    check(!a.contains("error"), "page failed: " + a.value("error", std::string()));
    check(a.value("frozen", false), "host object not frozen");
    check(a.value("stillThere", false), "host object replaced");
    check(a.value("cssApplied", false), "stylesheet not applied");
    check(a.value("echo", json()) == json{{"text", "安装"}, {"n", 3}}, "echo: " + a.value("echo", json()).dump());
    check(a.value("notFound", json()) == "command probe_missing not found", "notFound: " + a.value("notFound", json()).dump());
    check(a.value("refused", json()) == "Command plugin:window|hide not allowed by ACL", "refused: " + a.value("refused", json()).dump());
    check(a.value("badArgs", json()) == "invalid args for command probe_echo: expected a JSON object", "badArgs: " + a.value("badArgs", json()).dump());
    check(a.value("missing", json()) == json{500, "text/plain", "asset not found: /missing.js"}, "missing: " + a.value("missing", json()).dump());
    check(a.value("page", json()) == json{200, "text/html", nullptr}, "page: " + a.value("page", json()).dump());
    check(a.value("jsType", json()) == "text/javascript", "js type: " + a.value("jsType", json()).dump());
    check(a.value("tick", json()).value("payload", json()) == json{{"n", 1}, {"from", "worker"}}, "tick: " + a.value("tick", json()).dump());
    check(a.value("tick", json()).value("event", json()) == "tick", "tick event name");
    check(a.value("tickIdMatches", false), "tick id");
    check(a.value("frame", false), "no animation frame");
    check(a.value("visibleBefore", json()) == false, "visible before show");
    check(a.value("visibleAfter", json()) == true, "not visible after show");
    check(hidden_at_setup, "window was visible at set-up");
    check(title_at_setup == "Probe 窗口", "title at set-up: " + title_at_setup);
    auto window = request.window;
    check(window && window->alive(), "no calling window");
    auto app = request.app;
    r.resolve(nullptr);
    // Look at the window once it is on screen, then leave through the exit request.
    std::thread([app, window] {
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      app.run_on_ui([app, window] {
        auto handle = window->native_handle();
        check(handle.has_value(), "no native handle");
        // The page, still since it was shown, is on the screen: its bar's colour.
        if (handle) {
          GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(handle->pointer));
          GdkPixbuf* pixel = gdk ? gdk_pixbuf_get_from_window(gdk, 20, 20, 1, 1) : nullptr;
          char seen[8] = "none";
          if (pixel) {
            const guchar* p = gdk_pixbuf_get_pixels(pixel);
            std::snprintf(seen, sizeof seen, "%02x%02x%02x", p[0], p[1], p[2]);
            g_object_unref(pixel);
          }
          check(std::string(seen) == "4f46e5", std::string("page not drawn after show: ") + seen);
        }
        for (const auto& f : failures) std::fprintf(stderr, "FAIL: %s\n", f.c_str());
        std::printf("%s\n", failures.empty() ? "probe passed" : "probe failed");
        std::fflush(stdout);
        app.exit(failures.empty() ? 0 : 1);
      });
    }).detach();
    return true;
  }
  return false;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::puts("no display: skipped");
    return 77;
  }
  shell::Context context;
  context.config.identifier = "com.example.shell-probe";
  context.config.product_name = "Shell Probe";
  context.config.version = "1.0.0";
  shell::WindowConfig window;
  window.label = "probe";
  window.url = "probe.html";
  window.title = "Probe 窗口";
  window.width = 400;
  window.height = 300;
  window.center = true;
  window.resizable = false;
  window.visible = false;
  window.decorations = false;
  context.config.windows = {window};
  context.assets = std::make_unique<shell::MapAssets>(
      std::map<std::string, std::string, std::less<>>{{"/probe.html", kHtml},
                                                      {"/assets/probe-main.js", kMain},
                                                      {"/assets/probe-shared.js", kShared},
                                                      {"/assets/probe.css", kCss}});
  shell::CommandGrant grant;
  grant.window_patterns = {"probe"};
  for (auto key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:window|is_visible"})
    context.access.allowed[key] = {grant};

  // The whole run is bounded: a page that never reports fails the test.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(25));
    std::fprintf(stderr, "FAIL: the page did not report in time\n");
    std::_Exit(2);
  }).detach();

  shell::AppBuilder builder;
  builder.invoke_handler(handle).setup([](shell::AppHandle& app) -> shell::Result<void> {
    auto w = app.get_window("probe");
    if (!w) return shell::Error{"no window"};
    hidden_at_setup = !w->is_visible();
    title_at_setup = w->title().value_or("");
    return {};
  });
  auto error = builder.run(std::move(context));
  std::fprintf(stderr, "shell error: %s\n", error.message.c_str());
  return 3;
}

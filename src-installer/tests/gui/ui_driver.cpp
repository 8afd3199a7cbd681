// Runs the installer's window commands in a real GTK window for the GUI tests, one scenario
// per run, and prints what it saw as "key=value" lines on standard output:
//
//   ui_driver show <screenshot.png>
//   ui_driver minimize
//   ui_driver close
//   ui_driver launch <installDir>
//   ui_driver pick <currentDir> cancel|choose:<folder> <screenshot.png>
//   ui_driver context-menu look|plain   (right click in the page, with or without the look)
//   ui_driver runtime-box yes|no <screenshot.png>   (the runtime check's box, before any window)
//
// The window is the set-up window's kind: hidden at first, frameless, 480 x 368, centred,
// holding a page that draws only a small box, so the web view's own background shows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <shell/app.hpp>
#include <shell/testing.hpp>

#include "runtime_check.hpp"
#include "system/dialogs.hpp"
#include "window_commands.hpp"

namespace {

const char* const kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head>"
    "<style>@keyframes tick{from{opacity:.5}to{opacity:1}}</style>"
    "<body style=\"margin:0\"><div style=\"position:absolute;left:16px;top:16px;width:96px;"
    "height:32px;background:#4f46e5\"></div>"
    // Like the real page, something is always moving (a point in the far corner), so the
    // page keeps drawing new frames.
    "<div style=\"position:absolute;right:0;bottom:0;width:1px;height:1px;background:#0a0a0b;"
    "animation:tick .5s infinite alternate\"></div></body></html>";

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string flag(bool b) { return b ? "true" : "false"; }

struct Driver {
  shell::AppHandle app;
  shell::Window window;
  std::vector<std::string> args;

  GtkWindow* gtk_window() const {
    auto handle = window.native_handle();
    return handle ? static_cast<GtkWindow*>(handle->pointer) : nullptr;
  }
};

Driver* g_driver = nullptr;

// Runs `fn` on the UI thread after `ms` milliseconds.
void after(unsigned ms, std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_timeout_add(ms, [](gpointer data) -> gboolean {
    auto* f = static_cast<std::function<void()>*>(data);
    (*f)();
    delete f;
    return G_SOURCE_REMOVE;
  }, boxed);
}

void screenshot(const std::string& file) {
  const std::string command = "import -window root " + file;
  gint status = 0;
  g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
  say("screenshot=" + file);
}

void report_window_state() {
  GtkWindow* w = g_driver->gtk_window();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  const auto state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
  int x = 0, y = 0;
  if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
  say("visible=" + flag(gtk_widget_get_visible(GTK_WIDGET(w))));
  say("viewable=" + flag(gdk != nullptr && gdk_window_is_viewable(gdk)));
  say("focused=" + flag(gtk_window_is_active(w)));
  say("iconified=" + flag(state & GDK_WINDOW_STATE_ICONIFIED));
  say("origin=" + std::to_string(x) + "," + std::to_string(y));
}

// The colour on the screen at a point, as "#RRGGBB".
std::string screen_pixel(int x, int y) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (pixel == nullptr) return "none";
  const guchar* p = gdk_pixbuf_get_pixels(pixel);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
  g_object_unref(pixel);
  return text;
}

// The background colour that the window's style gives it, as "#RRGGBBAA".
std::string window_background() {
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(g_driver->gtk_window()));
  GdkRGBA c{};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_background_color(style, GTK_STATE_FLAG_NORMAL, &c);
  G_GNUC_END_IGNORE_DEPRECATIONS
  char text[10];
  std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", unsigned(c.red * 255 + 0.5),
                unsigned(c.green * 255 + 0.5), unsigned(c.blue * 255 + 0.5),
                unsigned(c.alpha * 255 + 0.5));
  return text;
}

// Waits (up to about six seconds) until the page's box is on the screen, then reports the
// colour of the box and of a point where the page draws nothing.
void report_page_pixels(int tries_left, std::function<void()> then) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(g_driver->gtk_window()));
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  const std::string box = screen_pixel(x + 40, y + 30);
  if (box != "#4F46E5" && tries_left > 0) {
    after(200, [tries_left, then] { report_page_pixels(tries_left - 1, then); });
    return;
  }
  say("page-pixel=" + box);
  say("background-pixel=" + screen_pixel(x + 300, y + 250));
  then();
}

// Finds the folder chooser among the application's windows.
GtkWidget* find_folder_dialog() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_WIDGET(l->data);
    }
  }
  g_list_free(windows);
  return found;
}

void answer_dialog(int tries_left) {
  GtkWidget* dialog = find_folder_dialog();
  if (dialog == nullptr) {
    if (tries_left == 0) {
      say("dialog=none");
      g_driver->app.exit(5);
      return;
    }
    after(100, [tries_left] { answer_dialog(tries_left - 1); });
    return;
  }
  say("dialog=shown");
  say("dialog-title=" + std::string(gtk_window_get_title(GTK_WINDOW(dialog))));
  say("dialog-owner=" + flag(gtk_window_get_transient_for(GTK_WINDOW(dialog)) == g_driver->gtk_window()));
  say("dialog-modal=" + flag(gtk_window_get_modal(GTK_WINDOW(dialog))));
  after(900, [dialog] {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    say("dialog-start=" + std::string(folder != nullptr ? folder : ""));
    g_free(folder);
    screenshot(g_driver->args.at(4));
    const std::string& answer = g_driver->args.at(3);
    if (answer.rfind("choose:", 0) == 0) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), answer.substr(7).c_str());
      after(400, [dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT); });
    } else {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
  });
}

void start_pick() {
  shell::Request request;
  request.command = "pick_install_dir";
  request.args = nlohmann::json{{"currentDir", g_driver->args.at(2)}};
  request.app = g_driver->app;
  request.window = g_driver->window;
  request.webview_label = "installer";
  request.responder = shell::Responder([](bool ok, nlohmann::json value) {
    say("answer-ok=" + flag(ok));
    say("answer=" + value.dump());
    g_driver->app.exit(0);
  });
  auto shared = std::make_shared<shell::Request>(std::move(request));
  g_driver->app.tasks().spawn([shared] { vl::pick_install_dir(std::move(*shared)); });
  answer_dialog(50);
}

// Visible popup windows (menus) of this program.
int visible_popups() {
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l != nullptr; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(w) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        w != g_driver->gtk_window()) {
      ++count;
    }
  }
  g_list_free(windows);
  return count;
}

void run_context_menu_scenario() {
  // "plain": the window shown without the set-up look, to show what a right click does then.
  if (g_driver->args.at(2) == "plain") {
    g_driver->window.show();
    g_driver->window.set_focus();
  } else {
    vl::show_setup_window(g_driver->window);
  }
  after(800, [] {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(g_driver->gtk_window()));
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const std::string click = "xdotool mousemove " + std::to_string(x + 240) + " " +
                              std::to_string(y + 200) + " click 3";
    g_spawn_command_line_async(click.c_str(), nullptr);
    after(1000, [] {
      say("popups=" + std::to_string(visible_popups()));
      g_driver->app.exit(0);
    });
  });
}

void run_scenario();

// Runs the scenario once the page has finished loading (as the real page shows the window
// only once it has drawn itself), or after ten seconds at the latest.
void wait_for_page() {
  static bool started = false;
  auto start = [] {
    if (started) return;
    started = true;
    after(300, run_scenario);
  };
  g_driver->window.with_webview([&](shell::NativeWebView view) {
    g_signal_connect(view.pointer, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) (*static_cast<void (**)()>(data))();
                     }),
                     new (void (*)())(+start));
  });
  after(10000, start);
}

void run_scenario() {
  Driver& d = *g_driver;
  const std::string& scenario = d.args.at(1);
  if (scenario == "context-menu") return run_context_menu_scenario();
  say("hidden-at-start=" + flag(!gtk_widget_get_visible(GTK_WIDGET(d.gtk_window()))));
  vl::show_setup_window(d.window);
  // Shown twice, as the page may do: the same look, shown and focused again.
  vl::show_setup_window(d.window);

  if (scenario == "show") {
    after(300, [] {
      report_page_pixels(30, [] {
        report_window_state();
        say("window-background=" + window_background());
        screenshot(g_driver->args.at(2));
        g_driver->app.exit(0);
      });
    });
  } else if (scenario == "minimize") {
    after(600, [] {
      vl::minimize_setup_window(g_driver->window);
      after(800, [] {
        report_window_state();
        g_driver->app.exit(0);
      });
    });
  } else if (scenario == "close") {
    after(300, [] {
      say("closing");
      g_driver->app.exit(0);  // what close_setup_window asks for
    });
  } else if (scenario == "launch") {
    after(300, [] {
      auto launched = vl::launch_app(g_driver->app, g_driver->args.at(2));
      if (launched) {
        say("launch=ok");  // the app now ends itself with 0
      } else {
        say("launch-error=" + launched.error());
        after(500, [] {
          report_window_state();  // still open after the error
          g_driver->app.exit(7);
        });
      }
    });
  } else if (scenario == "pick") {
    after(300, start_pick);
  } else {
    say("unknown scenario");
    d.app.exit(2);
  }
}

}  // namespace

// The runtime check's message box, answered from a timer once it is up.
int run_runtime_box(const std::string& answer, const std::string& shot) {
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  static std::string s_answer, s_shot;
  s_answer = answer;
  s_shot = shot;
  g_timeout_add(100, [](gpointer) -> gboolean {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    for (GList* l = windows; l != nullptr; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
        box = GTK_WIDGET(l->data);
      }
    }
    g_list_free(windows);
    if (box == nullptr) return G_SOURCE_CONTINUE;
    say("box-title=" + std::string(gtk_window_get_title(GTK_WINDOW(box))));
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    std::string flat = text != nullptr ? text : "";
    g_free(text);
    for (char& c : flat) c = c == '\n' ? '|' : c;
    say("box-text=" + flat);
    say("box-modal=" + flag(gtk_window_get_modal(GTK_WINDOW(box))));
    screenshot(s_shot);
    gtk_dialog_response(GTK_DIALOG(box), s_answer == "yes" ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
    return G_SOURCE_REMOVE;
  }, nullptr);
  const bool yes = vl::sys::ask_yes_no(vl::RUNTIME_MISSING_CAPTION, vl::RUNTIME_MISSING_TEXT);
  say(std::string("box-answer=") + (yes ? "yes" : "no"));
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::string(argv[1]) == "runtime-box" && argc >= 4) return run_runtime_box(argv[2], argv[3]);
  Driver driver;
  driver.args.assign(argv, argv + argc);
  g_driver = &driver;

  shell::Context context;
  context.config.identifier = "com.vorlane.setup.uitest";
  context.config.product_name = "Vorlane Setup UI test";
  context.config.version = "0.8.0";
  shell::WindowConfig window;
  window.label = "installer";
  window.url = "index.html";
  window.title = "Vorlane 安装程序";
  window.width = 480;
  window.height = 368;
  window.center = true;
  window.resizable = false;
  window.visible = false;
  window.decorations = false;
  context.config.windows.push_back(window);
  context.assets = std::make_unique<shell::MapAssets>(
      std::map<std::string, std::string, std::less<>>{{"/index.html", kPage}});
  context.config_dir = g_get_tmp_dir();

  shell::AppBuilder builder;
  builder.setup([](shell::AppHandle& app) -> shell::Result<void> {
    g_driver->app = app;
    auto w = app.get_window("installer");
    if (!w) {
      say("window=missing");
      app.exit(4);
      return {};
    }
    g_driver->window = *w;
    const bool plain = g_driver->args.size() > 2 && g_driver->args[1] == "context-menu" &&
                       g_driver->args[2] == "plain";
    if (!plain) vl::apply_window_theme(*w);
    // The page loads before the window is shown, as the real page shows it once drawn.
    wait_for_page();
    return {};
  });
  builder.invoke_handler([](shell::Request) { return false; });
  auto error = builder.run(std::move(context));
  std::fprintf(stderr, "shell failed: %s\n", error.message.c_str());
  return 101;
}

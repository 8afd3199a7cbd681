// The GTK 3 + WebKitGTK 4.1 backend: the event loop, windows with their web views, the
// bridge's message channel and the asset scheme.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../core.hpp"

namespace shell {

namespace {

constexpr const char* kScheme = "vlasset";
constexpr const char* kOrigin = "vlasset://localhost/";
constexpr const char* kMessageChannel = "vlHost";

using detail::fatal;

class GtkLoop final : public detail::LoopBackend {
 public:
  bool post(std::function<void()> fn) override {
    auto* boxed = new std::function<void()>(std::move(fn));
    auto run = [](gpointer data) -> gboolean {
      (*static_cast<std::function<void()>*>(data))();
      return G_SOURCE_REMOVE;
    };
    auto free = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
    // Always queued for the loop, from any thread: the work runs only where the UI thread runs
    // the default context, never on the caller (not even while the loop is not running), and
    // a caller that holds a lock never runs the work inside it.
    g_idle_add_full(G_PRIORITY_DEFAULT, run, boxed, free);
    return true;
  }
  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_; }
  void quit() override { gtk_main_quit(); }
  std::string local_origin() const override { return kOrigin; }

 private:
  std::thread::id ui_ = std::this_thread::get_id();
};

GdkRGBA to_gdk(Rgba c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

class GtkWindowImpl final : public WindowBackend,
                            public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(std::weak_ptr<detail::AppCore> core, WindowConfig config)
      : core_(std::move(core)), config_(std::move(config)) {}

  ~GtkWindowImpl() override {
    if (css_) g_object_unref(css_);
  }

  bool create(WebKitWebContext* context, const std::optional<Icon>& icon,
              const std::string& init_script) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_) return false;
    auto* gw = GTK_WINDOW(window_);
    gtk_window_set_title(gw, config_.title.c_str());
    gtk_window_set_decorated(gw, config_.decorations);
    gtk_window_set_resizable(gw, config_.resizable);
    gtk_window_set_deletable(gw, config_.closable);
    gtk_window_set_default_size(gw, static_cast<int>(config_.width),
                                static_cast<int>(config_.height));
    if (config_.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    gtk_window_set_focus_on_map(gw, config_.focus);
    if (icon && icon->width && icon->height &&
        icon->rgba.size() == std::size_t(icon->width) * icon->height * 4) {
      GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                    int(icon->width), int(icon->height),
                                                    int(icon->width * 4));
      g_bytes_unref(bytes);
      if (pixbuf) {
        gtk_window_set_icon(gw, pixbuf);
        g_object_unref(pixbuf);
      }
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(
        init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::vlHost", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);

    webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (!webview_) return false;
    // The page is drawn without GL compositing, into a backing store that the web view keeps
    // in this process. That store survives the move from the offscreen holder into the window,
    // so the window's first paint already shows the page's last frame; a composited view
    // loses its buffers in the move and shows only its background until the page draws
    // again. It also spares the engine's start of GL (with a new profile, compiling its
    // shaders takes longer than the whole page start).
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(webview_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (config_.background) {
      auto rgba = to_gdk(*config_.background);
      webkit_web_view_set_background_color(webview_, &rgba);
    }
    auto* widget = GTK_WIDGET(webview_);
    if (!config_.resizable)
      gtk_widget_set_size_request(widget, static_cast<int>(config_.width),
                                  static_cast<int>(config_.height));
    // Files dropped on the window are the shell's, not the page's: without a drop target the
    // web view never navigates away to a dropped file.
    gtk_drag_dest_unset(widget);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_widget_show(widget);
    if (config_.visible) {
      gtk_container_add(GTK_CONTAINER(window_), widget);
      gtk_widget_show(window_);
    } else {
      // A web view in an unmapped window counts as hidden: its page gets no animation frames
      // and would never ask to be shown. Until the window is shown, the web view lives in an
      // offscreen window, which the web view counts as visible but which never reaches the
      // screen or the taskbar.
      offscreen_ = gtk_offscreen_window_new();
      gtk_window_set_default_size(GTK_WINDOW(offscreen_), static_cast<int>(config_.width),
                                  static_cast<int>(config_.height));
      gtk_container_add(GTK_CONTAINER(offscreen_), widget);
      gtk_widget_show(offscreen_);
      gtk_widget_realize(window_);
    }
    webkit_web_view_load_uri(webview_, (std::string(kOrigin) + config_.url).c_str());
    return true;
  }

  const std::string& label() const override { return config_.label; }
  const WindowConfig& config() const override { return config_; }

  bool show() override {
    if (!window_) return false;
    if (offscreen_) {
      // Into the window while it is still unmapped: its first paint, on the mapping, draws
      // the page's current frame from the web view's backing store.
      auto* widget = GTK_WIDGET(webview_);
      g_object_ref(widget);
      gtk_container_remove(GTK_CONTAINER(offscreen_), widget);
      gtk_container_add(GTK_CONTAINER(window_), widget);
      g_object_unref(widget);
      gtk_widget_destroy(offscreen_);
      offscreen_ = nullptr;
    }
    gtk_widget_show(window_);
    return true;
  }
  bool hide() override {
    if (!window_) return false;
    gtk_widget_hide(window_);
    return true;
  }
  bool set_focus() override {
    if (!window_) return false;
    gtk_window_present(GTK_WINDOW(window_));
    return true;
  }
  bool minimize() override {
    if (!window_) return false;
    gtk_window_iconify(GTK_WINDOW(window_));
    return true;
  }
  bool close() override {
    if (!window_) return false;
    gtk_window_close(GTK_WINDOW(window_));
    return true;
  }
  bool toggle_maximize() override {
    if (!window_) return false;
    if (gtk_window_is_maximized(GTK_WINDOW(window_)))
      gtk_window_unmaximize(GTK_WINDOW(window_));
    else
      gtk_window_maximize(GTK_WINDOW(window_));
    return true;
  }
  bool start_dragging() override {
    if (!window_ || !press_.valid) return false;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), int(press_.button), int(press_.x_root),
                               int(press_.y_root), press_.time);
    press_.valid = false;
    return true;
  }
  bool set_background_color(Rgba c) override {
    if (!window_) return false;
    if (!css_) {
      css_ = gtk_css_provider_new();
      gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                     GTK_STYLE_PROVIDER(css_),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // The alpha is written with integer arithmetic: a "%f" would follow the user's locale
    // (which GTK sets) and give "1,000" where decimals are written with a comma.
    const unsigned thousandths = (c.a * 1000u + 127u) / 255u;
    char rule[128];
    std::snprintf(rule, sizeof rule, "window { background-color: rgba(%u,%u,%u,%u.%03u); }",
                  unsigned(c.r), unsigned(c.g), unsigned(c.b), thousandths / 1000u,
                  thousandths % 1000u);
    // GTK 3 reports a rule it could not parse only through the error.
    GError* error = nullptr;
    gtk_css_provider_load_from_data(css_, rule, -1, &error);
    if (error == nullptr) return true;
    g_error_free(error);
    return false;
  }
  bool set_webview_background_color(Rgba c) override {
    if (!webview_) return false;
    auto rgba = to_gdk(c);
    webkit_web_view_set_background_color(webview_, &rgba);
    return true;
  }
  std::string title() const override {
    if (!window_) return {};
    const char* t = gtk_window_get_title(GTK_WINDOW(window_));
    return t ? t : "";
  }
  std::optional<NativeWindowHandle> native_handle() const override {
    if (!window_) return std::nullopt;
    return NativeWindowHandle{NativeWindowHandle::Kind::Gtk, window_};
  }
  std::optional<NativeWebView> native_webview() const override {
    if (!webview_) return std::nullopt;
    return NativeWebView{NativeWebView::Kind::WebKitGtk, webview_};
  }
  void eval_script(const std::string& script) override {
    if (!webview_) return;
    webkit_web_view_evaluate_javascript(webview_, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  std::optional<nlohmann::json> property(std::string_view name) const override {
    if (!window_) return std::nullopt;
    auto* gw = GTK_WINDOW(window_);
    int scale = gtk_widget_get_scale_factor(window_);
    GdkWindow* gdk = gtk_widget_get_window(window_);
    auto state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    if (name == "is_visible") return nlohmann::json(bool(gtk_widget_get_visible(window_)));
    if (name == "is_minimized") return nlohmann::json(bool(state & GDK_WINDOW_STATE_ICONIFIED));
    if (name == "is_maximized") return nlohmann::json(bool(gtk_window_is_maximized(gw)));
    if (name == "is_fullscreen")
      return nlohmann::json(bool(state & GDK_WINDOW_STATE_FULLSCREEN));
    if (name == "is_focused") return nlohmann::json(bool(gtk_window_is_active(gw)));
    if (name == "scale_factor") return nlohmann::json(double(scale));
    if (name == "inner_size" || name == "outer_size") {
      int w = 0, h = 0;
      gtk_window_get_size(gw, &w, &h);
      return nlohmann::json{{"width", w * scale}, {"height", h * scale}};
    }
    if (name == "inner_position" || name == "outer_position") {
      int x = 0, y = 0;
      gtk_window_get_position(gw, &x, &y);
      return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
    }
    return std::nullopt;
  }

 private:
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
    auto* self = static_cast<GtkWindowImpl*>(self_ptr);
    if (event->type == GDK_BUTTON_PRESS && event->button == 1)
      self->press_ = {true, event->x_root, event->y_root, event->button, event->time};
    return FALSE;
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                         gpointer self_ptr) {
    auto* self = static_cast<GtkWindowImpl*>(self_ptr);
    auto core = self->core_.lock();
    if (!core || !self->webview_) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    const char* uri = webkit_web_view_get_uri(self->webview_);
    std::string url = uri ? uri : "";
    std::string message = text ? text : "";
    g_free(text);
    core->handle_message(self->shared_from_this(), url, message);
  }

  static void on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindowImpl*>(self_ptr);
    auto keep = self->shared_from_this();
    if (self->offscreen_) gtk_widget_destroy(self->offscreen_);
    self->offscreen_ = nullptr;
    self->window_ = nullptr;
    self->webview_ = nullptr;
    if (auto core = self->core_.lock()) core->window_destroyed(self->config_.label);
  }

  struct Press {
    bool valid = false;
    double x_root = 0, y_root = 0;
    guint button = 0;
    guint32 time = 0;
  };

  std::weak_ptr<detail::AppCore> core_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  GtkWidget* offscreen_ = nullptr;  // holds the web view while the window is hidden
  GtkCssProvider* css_ = nullptr;
  Press press_;
};

// An asset request in flight: looked up and decoded on a worker thread of GLib's pool, so that
// decoding a large file never holds up the UI thread (and with it the page's calls and
// paints); answered back on the UI thread.
struct AssetJob {
  detail::AppCore* core;
  WebKitURISchemeRequest* request;  // one reference held
  std::string path;
  AssetResponse answer;
};

void answer_asset(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
  AssetResponse& answer = job->answer;
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, guint(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The type also as a header, so that the page's own requests (fetch) see it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(job->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer core_ptr) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = "/";
  if (auto scheme_end = uri.find("://"); scheme_end != std::string::npos) {
    auto slash = uri.find('/', scheme_end + 3);
    if (slash != std::string::npos) path = uri.substr(slash);
  }
  auto* job = new AssetJob{static_cast<detail::AppCore*>(core_ptr),
                           WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(path), {}};
  GTask* task = g_task_new(nullptr, nullptr, answer_asset, nullptr);
  g_task_set_task_data(task, job, [](gpointer data) {
    auto* job = static_cast<AssetJob*>(data);
    g_object_unref(job->request);
    delete job;
  });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<AssetJob*>(data);
    job->answer = job->core->serve_page_file(job->path);
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

WebKitWebContext* make_web_context(detail::AppCore& core) {
  std::string id = core.context.config.identifier.empty() ? "shell-app"
                                                          : core.context.config.identifier;
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_scheme, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context;
}

}  // namespace

namespace detail {
std::unique_ptr<LoopBackend> make_gtk_loop() { return std::make_unique<GtkLoop>(); }
}  // namespace detail

Error AppBuilder::run(Context context) {
  if (!gtk_init_check(nullptr, nullptr))
    return Error{"failed to initialise GTK: cannot open the display"};
  auto core = std::make_shared<detail::AppCore>(std::move(context), handler_, setup_);
  core->loop = detail::make_gtk_loop();
  core->loop_alive = true;
  WebKitWebContext* web_context = make_web_context(*core);

  struct Start {
    std::shared_ptr<detail::AppCore> core;
    WebKitWebContext* web_context;
  };
  auto* start = new Start{core, web_context};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Start*>(data);
        auto& core = *s->core;
        std::string script = core.init_script(
            "function (s) { window.webkit.messageHandlers.vlHost.postMessage(s); }");
        for (const auto& config : core.context.config.windows) {
          auto window = std::make_shared<GtkWindowImpl>(s->core, config);
          core.add_window(window);
          if (!window->create(s->web_context, core.context.default_icon, script))
            fatal("failed to create the window `" + config.label + "` or its web view");
        }
        core.start_application();
        return G_SOURCE_REMOVE;
      },
      start, [](gpointer data) { delete static_cast<Start*>(data); });

  gtk_main();
  core->loop_alive = false;
  std::fflush(nullptr);
  std::_Exit(core->exit_code);
}

}  // namespace shell

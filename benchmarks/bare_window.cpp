// The smallest window of the same kind as the set-up window, for the start-up comparison: a
// hidden, frameless GTK 3 window of 480 x 368 holding a WebKitGTK web view with a static dark
// page (no scripts, no web fonts), shown once the page has finished loading. Like the
// installer's, its web view draws without GL.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

const char* const kPage =
    "<!doctype html><html lang=\"zh-CN\" style=\"background:#0A0A0B\"><head><meta charset=\"utf-8\">"
    "<title>bare</title></head>"
    "<body style=\"margin:0;background:#0A0A0B;color:#F2F2F0;font-family:sans-serif\">"
    "<div style=\"box-sizing:border-box;width:480px;height:368px;border:1px solid #262629;"
    "padding:40px 24px\"><h1 style=\"margin:0 0 24px;font-size:22px\">Vorlane</h1>"
    "<div style=\"border:1px solid #262629;border-radius:12px;background:#161618;padding:14px;"
    "font-size:12px\">安装位置<div style=\"margin-top:10px;height:32px;border:1px solid #262629;"
    "border-radius:6px;background:#0A0A0B\"></div></div>"
    "<div style=\"margin-top:60px;text-align:right\"><span style=\"display:inline-block;"
    "padding:9px 20px;border-radius:6px;background:#FF6A2B;color:#0A0A0B;font-size:13px\">"
    "安装</span></div></div></body></html>";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 368);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const GdkRGBA dark{10 / 255.0, 10 / 255.0, 11 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &dark);
  gtk_widget_set_size_request(view, 480, 368);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}

// The installer's configuration of the shell: window, identity, package information, the
// page's permissions and the default window icon.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "access_list.hpp"
#include "app_context.hpp"
#include "system/app_icon.hpp"
#include "system/thread_name.hpp"

namespace {

// Builds a caller with the label in both of its first two fields. A local caller comes from the
// installer page's own asset URL, a remote one from an outside https origin.
shell::Caller from(std::string_view label, bool local = true) {
  return shell::Caller{label, label, local,
                       local ? "vlasset://localhost/installer.html" : "https://example.com/"};
}

}  // namespace

// Each granted command passes only for the exact label "installer" on the local page. Case
// variants, a suffix, another label, an empty label and a remote origin are all refused.
TEST(AccessList, GrantedKeysRunOnlyInTheSetupWindowOfALocalPage) {
  auto tables = vl::build_access_tables();
  // A duplicate in GRANTED_COMMANDS would make the set smaller, so equal sizes show each key is
  // listed once. The allowed table then holds one entry per key.
  std::set<std::string_view> unique(vl::GRANTED_COMMANDS.begin(), vl::GRANTED_COMMANDS.end());
  EXPECT_EQ(unique.size(), vl::GRANTED_COMMANDS.size());
  EXPECT_EQ(tables.allowed.size(), vl::GRANTED_COMMANDS.size());
  // There are no deny entries and the app's own commands are not gated by the list. The next test
  // relies on this when unknown plain names pass.
  EXPECT_TRUE(tables.denied.empty());
  EXPECT_FALSE(tables.own_commands_gated);

  for (auto key : vl::GRANTED_COMMANDS) {
    EXPECT_TRUE(shell::call_permitted(tables, key, from("installer"))) << key;
    for (auto label : {"Installer", "installer2", "INSTALLER", "main", ""})
      EXPECT_FALSE(shell::call_permitted(tables, key, from(label))) << key << " in " << label;
    EXPECT_FALSE(shell::call_permitted(tables, key, from("installer", false))) << key;
  }
}

// Plugin commands match case-sensitively on both plugin and command name: only the listed window
// and event calls pass. Names without a plugin prefix, even unknown ones, pass for a local page
// and are left to the dispatcher. A remote origin is refused either way.
TEST(AccessList, RefusedKeysAndOwnCommands) {
  auto tables = vl::build_access_tables();
  struct Case {
    const char* key;
    bool local;
    bool permitted;
  } cases[] = {
      {"plugin:window|start_dragging", true, true},
      {"plugin:window|internal_toggle_maximize", true, true},
      {"plugin:window|close", true, true},
      {"plugin:window|show", true, true},
      {"plugin:event|listen", true, true},
      {"plugin:event|unlisten", true, true},
      {"plugin:window|hide", true, false},
      {"plugin:window|maximize", true, false},
      {"plugin:window|set_title", true, false},
      {"plugin:webview|create_webview_window", true, false},
      {"plugin:app|exit", true, false},
      {"plugin:window|Start_dragging", true, false},
      {"plugin:event|Listen", true, false},
      {"plugin:Window|show", true, false},
      {"get_setup_state", true, true},
      {"launch_app", true, true},
      {"no_such_command", true, true},  // left to the dispatcher
      {"get_setup_state", false, false},
      {"start_install", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::call_permitted(tables, c.key, from("installer", c.local)), c.permitted)
        << c.key << (c.local ? " local" : " remote");
}

// The setup window is a fixed 480 by 368 undecorated window that starts hidden, centred and not
// resizable.
TEST(AppContext, WindowIdentityAndPackage) {
  auto window = vl::setup_window_settings();
  EXPECT_EQ(window.label, "installer");
  EXPECT_EQ(window.url, "installer.html");
  EXPECT_EQ(window.title, "Vorlane 安装程序");
  EXPECT_EQ(window.width, 480);
  EXPECT_EQ(window.height, 368);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.resizable);
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.maximizable);
  EXPECT_TRUE(window.minimizable);
  EXPECT_TRUE(window.closable);
  EXPECT_TRUE(window.focus);
  EXPECT_FALSE(window.zoom_hotkeys);
  EXPECT_FALSE(window.background);

  // The package version is parsed from the version string: 0.8.0 becomes SemVer{0, 8, 0} with both
  // trailing fields empty. A two-part string such as 0.8 makes app_metadata throw.
  auto context = vl::build_app_context(vl::embedded_asset_record());
  EXPECT_EQ(context.config.identifier, "com.vorlane.setup");
  EXPECT_EQ(context.config.product_name, "Vorlane Setup");
  EXPECT_EQ(context.config.version, "0.8.0");
  ASSERT_EQ(context.config.windows.size(), 1u);
  EXPECT_EQ(context.config.windows[0].label, "installer");
  EXPECT_FALSE(context.config.content_security_policy);
  EXPECT_EQ(context.package.product_name, "Vorlane Setup");
  EXPECT_EQ(context.package.version, (shell::SemVer{0, 8, 0, "", ""}));
  EXPECT_EQ(context.package.authors, "Vorlane");
  EXPECT_EQ(context.package.description, "Vorlane 安装程序");
  EXPECT_EQ(context.package.package_name, "vorlane-setup");
  // The pinned count of 102 fails on any change in the number of allowed entries, so it must be
  // updated with the command list.
  EXPECT_EQ(context.access.allowed.size(), 102u);
  ASSERT_TRUE(context.assets);
  EXPECT_TRUE(context.assets->lookup_asset("/installer.html"));
  EXPECT_FALSE(context.config_dir.empty());

  EXPECT_THROW(vl::app_metadata("0.8"), std::runtime_error);
}

// The context creation thread carries its name on both systems, as debuggers and crash
// reports show it.
TEST(AppContext, TheContextThreadIsNamed) {
  // Both are written by the worker thread and read only after join(), which orders the accesses,
  // so plain variables suffice.
  std::string name;
  bool built = false;
  std::thread thread([&] {
    // The name is read inside the same thread, after context_thread_body returns, so it shows what
    // that call left on the thread.
    built = vl::context_thread_body(vl::embedded_asset_record()).assets != nullptr;
    name = vl::sys::current_thread_name();
  });
  thread.join();
  EXPECT_TRUE(built);
  EXPECT_EQ(name, "vl-app-context");
}

// On Windows the icon must decode to RGBA at four bytes per pixel and equal the context's default
// icon, and an unknown resource id must fail. Elsewhere both the loader and the context report no
// icon.
TEST(AppIcon, DefaultWindowIcon) {
#if defined(_WIN32)
  // The test program carries the installer's resources: icon group 32512.
  auto icon = vl::load_app_icon();
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_GE(icon.value().width, 1u);
  // For example, a 32 by 32 icon must carry 32 * 32 * 4 = 4096 bytes.
  EXPECT_EQ(icon.value().rgba.size(), std::size_t(icon.value().width) * icon.value().height * 4);
  auto context = vl::build_app_context(vl::embedded_asset_record());
  ASSERT_TRUE(context.default_icon);
  EXPECT_EQ(context.default_icon->rgba, icon.value().rgba);
  auto missing = vl::load_app_icon(4242);
  EXPECT_FALSE(missing);
#else
  EXPECT_FALSE(vl::load_app_icon());
  EXPECT_FALSE(vl::build_app_context(vl::embedded_asset_record()).default_icon);
#endif
}

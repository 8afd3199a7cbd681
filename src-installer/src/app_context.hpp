#pragma once
// The application context: everything the shell needs before the set-up window exists.
// Built once, on the context creation thread.

#include <shell/app.hpp>

#include "embedded_assets.hpp"

namespace vl {

using AppContext = shell::Context;

inline constexpr std::string_view APP_IDENTIFIER = "com.vorlane.setup";
inline constexpr std::string_view APP_PRODUCT_NAME = "Vorlane Setup";
inline constexpr std::string_view APP_VERSION = "0.8.0";
inline constexpr std::string_view SETUP_WINDOW_TITLE = "Vorlane 安装程序";
inline constexpr std::string_view SETUP_PAGE = "installer.html";
// The name the context creation thread shows in debuggers and process tools.
inline constexpr std::string_view CONTEXT_THREAD_NAME = "vl-app-context";

// The one window: label "installer", the page, the title, 480 x 368, centred, fixed size,
// hidden, no system frame.
shell::WindowConfig setup_window_settings();

// Identity, the window and the security settings.
shell::AppConfig app_settings();

// The package information; throws std::runtime_error when `version` is not a semantic
// version.
shell::PackageInfo app_metadata(std::string_view version = APP_VERSION);

// Builds the context around the page's files. Throws when the configuration cannot be built.
AppContext build_app_context(EmbeddedAssetRecord record);

// The whole body of the context creation thread: names the thread, then builds the context.
AppContext context_thread_body(EmbeddedAssetRecord record);

}  // namespace vl

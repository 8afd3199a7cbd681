#include "app_context.hpp"

#include <stdexcept>

#include "access_list.hpp"
#include "system/app_icon.hpp"
#include "system/thread_name.hpp"

#ifndef VL_CONFIG_DIR
#define VL_CONFIG_DIR ""
#endif

namespace vl {

shell::WindowConfig setup_window_settings() {
  shell::WindowConfig window;
  window.label = std::string(SETUP_WINDOW_LABEL);
  window.url = std::string(SETUP_PAGE);
  window.title = std::string(SETUP_WINDOW_TITLE);
  window.width = 480;
  window.height = 368;
  window.center = true;
  window.resizable = false;
  window.visible = false;
  window.decorations = false;
  return window;
}

shell::AppConfig app_settings() {
  shell::AppConfig config;
  config.identifier = std::string(APP_IDENTIFIER);
  config.product_name = std::string(APP_PRODUCT_NAME);
  config.version = std::string(APP_VERSION);
  config.windows = {setup_window_settings()};
  config.content_security_policy = std::nullopt;
  return config;
}

shell::PackageInfo app_metadata(std::string_view version) {
  auto parsed = shell::SemVer::parse(version);
  if (!parsed)
    throw std::runtime_error("the package version \"" + std::string(version) +
                             "\" is not a semantic version");
  return shell::PackageInfo{std::string(APP_PRODUCT_NAME), *parsed, "Vorlane",
                            "Vorlane 安装程序", "vorlane-setup"};
}

AppContext build_app_context(EmbeddedAssetRecord record) {
  AppContext context;
  context.config = app_settings();
  context.assets = std::make_unique<EmbeddedAssets>(record);
  if (auto icon = load_app_icon(); icon.ok()) {
    auto& image = icon.value();
    context.default_icon = shell::Icon{image.width, image.height, std::move(image.rgba)};
  }
  // Without an icon the window simply has none; nothing is shown to the user.
  context.package = app_metadata();
  context.access = build_access_tables();
  context.config_dir = VL_CONFIG_DIR;
  return context;
}

AppContext context_thread_body(EmbeddedAssetRecord record) {
  sys::name_current_thread(CONTEXT_THREAD_NAME);
  return build_app_context(record);
}

}  // namespace vl

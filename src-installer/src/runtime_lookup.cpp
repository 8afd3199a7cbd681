/*
 * Reads the WebView2 version value from each given registry place in turn and stops at the first
 * usable one.
 */
#include "runtime_lookup.hpp"

#include "white_space.hpp"

namespace vl {

bool webview2_runtime_registered_in(std::span<const RuntimePlace> places) {
  for (const RuntimePlace& place : places) {
    auto key = reg::Key::open(place.hive, place.key, reg::KEY_READ_ACCESS);
    if (!key) continue;
    auto pv = key.value().query_text("pv");
    if (!pv) continue;
    const std::string_view version = trim_white_space(pv.value());
    if (!version.empty() && version != "0.0.0.0") return true;
  }
  return false;
}

bool webview2_runtime_registered() { return webview2_runtime_registered_in(WEBVIEW2_RUNTIME_PLACES); }

}  // namespace vl

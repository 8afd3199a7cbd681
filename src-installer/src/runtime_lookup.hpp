#pragma once
// Whether the WebView2 runtime is registered: its version value "pv" in one of three places.

#include <array>
#include <span>
#include <string_view>

#include "system/registry.hpp"

namespace vl {

inline constexpr std::string_view WEBVIEW2_CLIENT_ID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct RuntimePlace {
  reg::Hive hive;
  std::string_view key;
};

// The places the runtime registers itself, in the order they are read.
inline constexpr std::array<RuntimePlace, 3> WEBVIEW2_RUNTIME_PLACES{{
    {reg::Hive::LocalMachine,
     "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {reg::Hive::LocalMachine,
     "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {reg::Hive::CurrentUser,
     "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
}};

// True when one of the places holds a "pv" text that, trimmed, is neither empty nor
// "0.0.0.0". Shows nothing.
bool webview2_runtime_registered();

// The same look-up over the given places (tests use keys of their own).
bool webview2_runtime_registered_in(std::span<const RuntimePlace> places);

}  // namespace vl

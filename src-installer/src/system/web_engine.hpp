#pragma once
// Linux only: whether WebKitGTK can start here. The WebView2 runtime's counterpart: the
// windows build looks for the runtime's registration instead (runtime_lookup.hpp).

namespace vl::sys {

#ifndef _WIN32
// True when GTK can open the display and WebKitGTK's web process program (WebKitWebProcess,
// in the "webkit2gtk-4.1" folder beside the library that is loaded) is installed. Both are
// what a web view needs to show a page; neither starts a web process. Shows nothing.
bool web_engine_can_start();
#endif

}  // namespace vl::sys

#pragma once
// Linux only: whether WebKitGTK is installed completely. The counterpart of the WebView2
// runtime's registration, which the windows build looks for instead (runtime_lookup.hpp).

namespace vl::sys {

#ifndef _WIN32
// True when the helper programs that every WebKitGTK web view starts (WebKitWebProcess and
// WebKitNetworkProcess, in the "webkit2gtk-4.1" folder beside the library that is loaded)
// are there and executable. Starts nothing and needs no display: a missing display is the
// shell's start-up failure, not a missing engine.
bool web_engine_installed();
#endif

}  // namespace vl::sys

// The Windows backend. The WebView2 host (a UI thread that owns the window, asynchronous
// creation of the environment and controller, script injection before the first navigation,
// web-resource interception for the asset origin, posted messages) is not part of this build
// yet: running fails with a clear error, and the rest of the shell works as on every platform.

#include "../core.hpp"

namespace shell {

Error AppBuilder::run(Context context) {
  return Error{"the WebView2 window host is not available in this build"};
}

}  // namespace shell

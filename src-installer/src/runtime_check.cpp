/*
 * Decides at start-up whether the web engine is present, choosing the platform's probe at compile
 * time. If it is absent, it asks the user through injectable dialog functions whether to open the
 * download page.
 */
#include "runtime_check.hpp"

#include "system/dialogs.hpp"

#ifdef _WIN32
#include "runtime_lookup.hpp"
#else
#include "system/web_engine.hpp"
#endif

namespace vl {

RuntimeOffer system_runtime_offer() { return RuntimeOffer{&sys::ask_yes_no, &sys::open_web_address}; }

bool check_web_runtime(bool (*engine_present)(), const RuntimeOffer& offer) {
  if (engine_present()) return true;
  if (offer.ask_yes_no(RUNTIME_MISSING_CAPTION, RUNTIME_MISSING_TEXT)) {
    offer.open_web_address(WEBVIEW2_DOWNLOAD_PAGE);
  }
  return false;
}

bool web_engine_present() {
#ifdef _WIN32
  return webview2_runtime_registered();
#else
  return sys::web_engine_installed();
#endif
}

bool webview2_runtime_present() { return check_web_runtime(&web_engine_present, system_runtime_offer()); }

}  // namespace vl

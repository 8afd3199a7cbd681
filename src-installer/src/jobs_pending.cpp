// Stand-ins for the install and uninstall jobs until their real bodies land: each ends at
// once with a failed "setup-done".

#include <thread>

#include "jobs.hpp"
#include "records.hpp"

namespace vl {

namespace {
void not_implemented(EventSinkPtr sink, const char* what) {
  std::thread([sink = std::move(sink), what] {
    sink->emit("setup-done",
               serialize_setup_done(SetupDone{false, std::string(what) + ": not implemented yet"}));
  }).detach();
}
}  // namespace

void start_install(EventSinkPtr sink, std::string, bool, bool) {
  not_implemented(std::move(sink), "start_install");
}

void start_uninstall(EventSinkPtr sink, std::string, bool) {
  not_implemented(std::move(sink), "start_uninstall");
}

}  // namespace vl

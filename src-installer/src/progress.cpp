#include "progress.hpp"

#include <string>

#include "records.hpp"

namespace vl {

void emit_progress(EventSink& sink, std::uint8_t percent, std::string_view stage,
                   std::string_view detail) {
  SetupProgress progress{percent, std::string(stage), std::string(detail)};
  try {
    sink.emit(EVENT_SETUP_PROGRESS, serialize_setup_progress(progress));
  } catch (...) {
    // A failed send changes nothing: the job goes on.
  }
}

void emit_done(EventSink& sink, const Result<void>& result) {
  SetupDone done;
  done.ok = result.ok();
  if (!result.ok()) done.error = result.error();
  try {
    sink.emit(EVENT_SETUP_DONE, serialize_setup_done(done));
  } catch (...) {
  }
}

}  // namespace vl

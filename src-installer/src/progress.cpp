#include "progress.hpp"

#include <exception>
#include <string>
#include <thread>
#include <utility>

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

void start_job_thread(EventSinkPtr sink, std::string_view start_failed,
                      std::function<Result<void>(EventSink&)> body) {
  try {
    std::thread([sink, body = std::move(body)] {
      Result<void> result = [&]() -> Result<void> {
        try {
          return body(*sink);
        } catch (const std::exception& e) {
          return Err(e.what());
        }
      }();
      emit_done(*sink, result);
    }).detach();
  } catch (const std::exception& e) {
    // No thread: the page still learns that the job did not run.
    emit_done(*sink, Err(std::string(start_failed) + e.what()));
  }
}

}  // namespace vl

#include "progress.hpp"

#include <pthread.h>

#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "records.hpp"

namespace vl {

namespace {

// A job and where it reports, owned by its thread.
struct JobThread {
  EventSinkPtr sink;
  std::function<Result<void>(EventSink&)> body;
};

void* run_job_thread(void* raw) {
  std::unique_ptr<JobThread> job(static_cast<JobThread*>(raw));
  Result<void> result = [&]() -> Result<void> {
    try {
      return job->body(*job->sink);
    } catch (const std::exception& e) {
      return Err(e.what());
    }
  }();
  emit_done(*job->sink, result);
  return nullptr;
}

}  // namespace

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
  auto job = std::make_unique<JobThread>(JobThread{std::move(sink), std::move(body)});
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, JOB_STACK_SIZE);
    if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job_thread, job.get());
    pthread_attr_destroy(&attr);
  }
  if (rc == 0) {
    job.release();  // the thread owns it now
    return;
  }
  // No thread: the page still learns that the job did not run.
  emit_done(*job->sink, Err(std::string(start_failed) + std::generic_category().message(rc)));
}

}  // namespace vl

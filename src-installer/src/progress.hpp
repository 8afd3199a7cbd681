#pragma once
// The jobs' two events: "setup-progress" at each step and one "setup-done" at the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "events.hpp"
#include "result.hpp"

namespace vl {

inline constexpr std::string_view EVENT_SETUP_PROGRESS = "setup-progress";
inline constexpr std::string_view EVENT_SETUP_DONE = "setup-done";

void emit_progress(EventSink& sink, std::uint8_t percent, std::string_view stage,
                   std::string_view detail);

// ok true and error null on success; ok false and the job's message on failure.
void emit_done(EventSink& sink, const Result<void>& result);

// Job threads are unnamed and have a stack of 2 MiB.
inline constexpr std::size_t JOB_STACK_SIZE = 2 * 1024 * 1024;

// Runs a job's body on a detached thread and sends its one "setup-done" when the body ends.
// An exception (out of memory, say) ends the job with its text; when no thread can be
// started, "setup-done" carries start_failed followed by the reason.
void start_job_thread(EventSinkPtr sink, std::string_view start_failed,
                      std::function<Result<void>(EventSink&)> body);

}  // namespace vl

#pragma once
// Where the jobs send their events. The command table gives the jobs a sink that emits through
// the shell to every web view; tests give them a sink that records.

#include <memory>
#include <string>
#include <string_view>

namespace vl {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends one named event with its JSON payload. Delivery failures are the sink's own
  // business: the jobs never look at them.
  virtual void emit(std::string_view event, const std::string& json_payload) = 0;
};

using EventSinkPtr = std::shared_ptr<EventSink>;

}  // namespace vl

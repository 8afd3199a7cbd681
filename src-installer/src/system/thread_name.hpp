#pragma once
// The name a thread shows in debuggers, crash reports and process tools.

#include <string>
#include <string_view>

namespace vl::sys {

// Names the calling thread: pthread_setname_np on Linux (the first 15 bytes are kept);
// SetThreadDescription on Windows, looked up at run time because systems before Windows 10
// version 1607 lack it; there the thread simply stays unnamed.
void name_current_thread(std::string_view name);

// The calling thread's name as the system reports it; empty when it has none or the system
// cannot tell. For tests.
std::string current_thread_name();

}  // namespace vl::sys

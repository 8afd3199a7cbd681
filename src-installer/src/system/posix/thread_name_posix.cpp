/*
 * Names the calling thread and reads its name back with the pthread name calls, which hold at most
 * 15 bytes.
 */
#include <pthread.h>

#include "system/thread_name.hpp"

namespace vl::sys {

void name_current_thread(std::string_view name) {
  // Cut to 15 bytes so the name and its NUL fit the 16-byte limit.
  const std::string kept(name.substr(0, 15));
  (void)pthread_setname_np(pthread_self(), kept.c_str());
}

std::string current_thread_name() {
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

}  // namespace vl::sys

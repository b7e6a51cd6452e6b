// The processors this program may use, on POSIX systems.
#include <sched.h>

#include <algorithm>
#include <thread>

#include "crew.h"

unsigned UsableProcessors() {
  static const unsigned processors = [] {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
      return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return processors;
}

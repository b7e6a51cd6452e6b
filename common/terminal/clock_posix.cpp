// The real clocks of a device.
#include <ctime>

#include "clock.h"

// Each function takes a fresh clock_gettime reading and shares no state.
int64_t MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

double UniversalSecondsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // POSIX days count exactly 86400 seconds, so 90061 leaves 3661, which is 01:01:01 UTC.
  return static_cast<double>(ts.tv_sec % 86400) + static_cast<double>(ts.tv_nsec) / 1e9;
}

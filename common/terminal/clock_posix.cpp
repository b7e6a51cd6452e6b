// The real clocks of a device.
#include <ctime>

#include "clock.h"

int64_t MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The nanoseconds are cut to whole microseconds: 2 s and 1999 ns give 2000001.
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

double UniversalSecondsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // POSIX time counts no leap seconds, so each day has 86400 and the remainder runs from midnight
  // UTC: second 90000 gives 3600.
  return static_cast<double>(ts.tv_sec % 86400) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double LocalSecondsSinceMidnight() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(ts.tv_nsec) / 1e9;
}

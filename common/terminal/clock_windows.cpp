// The real clocks of a device on Windows.
#include <windows.h>

#include "clock.h"

int64_t MonotonicMicros() {
  // The frequency is fixed at boot, so one query serves every later call.
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const int64_t ticks = now.QuadPart;
  // Whole seconds are converted apart from the rest, because ticks * 1000000 could overflow:
  // 25000000 ticks at 10000000 a second give 2000000 + 500000.
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

double LocalSecondsSinceMidnight() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return local.wHour * 3600.0 + local.wMinute * 60.0 + local.wSecond + local.wMilliseconds / 1000.0;
}

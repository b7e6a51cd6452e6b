// The real clocks of a device: monotonic time for waits, local time for the door's seed.
#pragma once

#include <cstdint>

// Microseconds of the monotonic clock.
int64_t MonotonicMicros();
// Seconds since local midnight, from the wall clock.
double LocalSecondsSinceMidnight();
// Seconds since midnight in universal time: as good a seed, without reading the time zone.
double UniversalSecondsSinceMidnight();

// The real clocks of a device: monotonic time for waits, the time of day for the door's seed.
#pragma once

#include <cstdint>

// Microseconds of the monotonic clock.
int64_t MonotonicMicros();
// Seconds since midnight in universal time, from the wall clock: a seed that varies from
// run to run, without reading the time zone.
double UniversalSecondsSinceMidnight();

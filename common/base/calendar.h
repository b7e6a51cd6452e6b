// Calendar days as numbers: days since 1 January 1970, and the wall clock and this machine's
// offset from universal time that the daily pick counts the board's days from.
#pragma once

#include <cstdint>

// The day number of a date (year, month 1-12, day 1-31).
int64_t DayNumber(int year, int month, int day);
// The wall clock: seconds since 1 January 1970, universal time.
int64_t SystemClockSeconds();
// How far this machine's local time (its time zone, summer time included) stands ahead of
// universal time at that moment, in seconds (3600 for UTC+01:00); 0 when it cannot be told.
int64_t LocalUtcOffset(int64_t clockSeconds);

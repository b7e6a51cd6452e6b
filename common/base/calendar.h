// Calendar days as numbers: days since 1 January 1970, the one day count of the daily pick.
#pragma once

#include <cstdint>

// The day number of a date (year, month 1-12, day 1-31).
int64_t DayNumber(int year, int month, int day);
// Today's date on this machine's local calendar, as a day number.
int64_t LocalDayNumber();

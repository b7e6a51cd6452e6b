// Day numbers from dates, the wall clock and the local time zone's offset.
#include "calendar.h"

#include <chrono>
#include <ctime>

int64_t DayNumber(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  return sys_days(date).time_since_epoch().count();
}

int64_t SystemClockSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

int64_t LocalUtcOffset(int64_t clockSeconds) {
  const std::time_t when = static_cast<std::time_t>(clockSeconds);
  // One thread reads the calendar: the shared results of localtime and gmtime are safe here,
  // each copied before the other call reuses them.
  const std::tm* found = std::localtime(&when);
  if (found == nullptr) return 0;
  const std::tm local = *found;
  found = std::gmtime(&when);
  if (found == nullptr) return 0;
  const std::tm utc = *found;
  const int64_t localDay = DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const int64_t utcDay = DayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return (localDay - utcDay) * 86400 + (local.tm_hour - utc.tm_hour) * 3600 +
         (local.tm_min - utc.tm_min) * 60 + (local.tm_sec - utc.tm_sec);
}

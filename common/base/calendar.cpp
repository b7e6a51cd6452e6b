// Day numbers from dates and from the local clock.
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

int64_t LocalDayNumber() {
  const std::time_t now = std::time(nullptr);
  // One thread reads the calendar: the shared result of localtime is safe here.
  const std::tm* local = std::localtime(&now);
  if (local == nullptr) return static_cast<int64_t>(now / 86400);
  return DayNumber(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
}

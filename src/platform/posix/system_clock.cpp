/*
 * Reads the kernel's steady clock in milliseconds and turns the C library's broken-down local or
 * UTC time into a CalendarTime.
 */
#include "platform/posix/system_clock.h"

#include <ctime>

namespace sparkwheel::platform::posix {

namespace {
// tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
CalendarTime fromTm(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
}
}  // namespace

std::int64_t SystemClock::monotonicMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

CalendarTime SystemClock::localTime() const {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return fromTm(t);
}

CalendarTime SystemClock::utcTime() const {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  return fromTm(t);
}

}  // namespace sparkwheel::platform::posix

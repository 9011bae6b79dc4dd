// Time as the core sees it: a monotonic millisecond count and the calendar, local or UTC.
#pragma once

#include <cstdint>

namespace sparkwheel::platform {

struct CalendarTime {
  int year = 1970;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t monotonicMs() const = 0;
  virtual CalendarTime localTime() const = 0;
  virtual CalendarTime utcTime() const = 0;
};

}  // namespace sparkwheel::platform

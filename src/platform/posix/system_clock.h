// The machine's clocks: CLOCK_MONOTONIC and the C library's calendar (TZ honoured).
#pragma once

#include "platform/clock.h"

namespace sparkwheel::platform::posix {

class SystemClock final : public Clock {
 public:
  std::int64_t monotonicMs() const override;
  CalendarTime localTime() const override;
  CalendarTime utcTime() const override;
};

}  // namespace sparkwheel::platform::posix

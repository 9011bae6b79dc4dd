// A clock that says what the test tells it.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/clock.h"

namespace sparkwheel::platform::memory {

// Reports only the times a test has set. The monotonic count starts at zero and moves by an
// absolute set or a relative advance; local and UTC time are separate values that advanceMs()
// leaves alone. The count is atomic, while the calendar times share a mutex so a reader gets a
// whole one.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(CalendarTime local = {}, CalendarTime utc = {}) : local_(local), utc_(utc) {}
  std::int64_t monotonicMs() const override { return ms_.load(); }
  CalendarTime localTime() const override {
    std::lock_guard lock(mutex_);
    return local_;
  }
  CalendarTime utcTime() const override {
    std::lock_guard lock(mutex_);
    return utc_;
  }
  void setMonotonicMs(std::int64_t ms) { ms_.store(ms); }
  void advanceMs(std::int64_t ms) { ms_.fetch_add(ms); }
  void setLocalTime(const CalendarTime& t) {
    std::lock_guard lock(mutex_);
    local_ = t;
  }
  void setUtcTime(const CalendarTime& t) {
    std::lock_guard lock(mutex_);
    utc_ = t;
  }

 private:
  std::atomic<std::int64_t> ms_{0};
  mutable std::mutex mutex_;
  CalendarTime local_, utc_;
};

}  // namespace sparkwheel::platform::memory

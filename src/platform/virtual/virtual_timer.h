// A periodic timer on virtual time: the clock stands still until the owner moves it, and then
// jumps straight from one deadline to the next. Tests read every duration to the millisecond,
// and a text renders to a recording as fast as the machine runs the callbacks. Callbacks run
// on the thread that drives the clock (runNext, advance, runUntil).
//
// Virtual time has no wake-up latency, so the allowance for it is nil: a callback runs at its
// deadline unless a test holds it up (stall, delayNextCallback), and whatever it arms counts
// from the present, which is that deadline when on time and the re-based schedule when late.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/periodic_timer.h"

namespace sparkwheel::platform::virtualtime {

class VirtualTimer final : public PeriodicTimer {
 public:
  static constexpr int kSlots = 16;

  TimerId arm(int periodMs, Callback callback) override;
  void cancel(TimerId id) override;
  bool inCallback() const override;

  // Virtual milliseconds since construction.
  std::int64_t nowMs() const;
  // Moves the clock to the earliest deadline and runs that callback; false (and the clock
  // unchanged) when nothing is armed.
  bool runNext();
  // Runs every callback due within the next ms milliseconds, then stands at now + ms.
  void advance(std::int64_t ms);
  // Runs callbacks until done() holds (checked before each) or nothing is armed, but never
  // past limitMs of virtual time from now. True when done() held.
  bool runUntil(const std::function<bool()>& done, std::int64_t limitMs);
  // Runs until nothing is armed or limitMs have passed; true when nothing is armed.
  bool runUntilIdle(std::int64_t limitMs);
  int armedCount() const;

  // Test hooks that hold up the thread running callbacks, as a loaded machine or a blocking
  // line or UI request would. stall, called from inside a callback, makes that callback take
  // ms of virtual time: the clock moves on at once, and nothing else runs meanwhile.
  // delayNextCallback makes the next callback to run start ms after its deadline (a late
  // wake-up); the clock may then pass the limit of advance or runUntil by up to ms.
  void stall(std::int64_t ms);
  void delayNextCallback(std::int64_t ms);

 private:
  struct Slot {
    TimerId id = 0;
    std::int64_t periodMs = 0;
    std::int64_t deadlineMs = 0;
    std::uint64_t order = 0;  // earlier arm first among equal deadlines
    Callback callback;
  };
  int earliestLocked() const;

  mutable std::mutex mutex_;
  std::array<Slot, kSlots> slots_{};
  std::int64_t nowMs_ = 0;
  int runningSlot_ = -1;
  std::thread::id runningThread_{};
  TimerId nextId_ = 1;
  std::uint64_t nextOrder_ = 0;
  std::int64_t nextDelayMs_ = 0;
};

// A clock whose monotonic time is the virtual timer's; the calendar is what the owner sets.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(const VirtualTimer& timer, CalendarTime local = {}, CalendarTime utc = {})
      : timer_(timer), local_(local), utc_(utc) {}
  std::int64_t monotonicMs() const override { return timer_.nowMs(); }
  CalendarTime localTime() const override {
    std::lock_guard lock(mutex_);
    return local_;
  }
  CalendarTime utcTime() const override {
    std::lock_guard lock(mutex_);
    return utc_;
  }
  void setLocalTime(const CalendarTime& t) {
    std::lock_guard lock(mutex_);
    local_ = t;
  }

 private:
  const VirtualTimer& timer_;
  mutable std::mutex mutex_;
  CalendarTime local_, utc_;
};

}  // namespace sparkwheel::platform::virtualtime

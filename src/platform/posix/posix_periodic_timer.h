// The periodic timer on Linux: one thread sleeps to absolute deadlines on CLOCK_MONOTONIC
// (clock_nanosleep with TIMER_ABSTIME for the last stretch), so a key edge lands as close to
// its ideal time as the kernel allows and small wake-up latencies never add up. The allowance
// for them is one millisecond: a schedule that falls further behind re-bases on the present.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/periodic_timer.h"

namespace sparkwheel::platform::posix {

class PosixPeriodicTimer final : public PeriodicTimer {
 public:
  static constexpr int kSlots = 16;

  // tryRealtime: ask for SCHED_FIFO for the timer thread (granted only with the privilege).
  explicit PosixPeriodicTimer(bool tryRealtime = true);
  // Stops the thread and waits for a running callback. Shut the UI dispatcher down first, so
  // a callback waiting on the UI thread returns; never destroy from inside a callback.
  ~PosixPeriodicTimer() override;
  PosixPeriodicTimer(const PosixPeriodicTimer&) = delete;
  PosixPeriodicTimer& operator=(const PosixPeriodicTimer&) = delete;

  TimerId arm(int periodMs, Callback callback) override;
  void cancel(TimerId id) override;
  bool inCallback() const override;

  // True when the thread got a real-time scheduling class (needs the privilege; without it
  // the timer still works at normal priority).
  bool realtimePriority() const { return realtime_.load(); }

 private:
  struct Slot {
    TimerId id = 0;
    std::int64_t periodNs = 0;
    std::int64_t deadlineNs = 0;
    std::uint64_t order = 0;
    Callback callback;
  };
  void run();
  int earliestLocked() const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::array<Slot, kSlots> slots_{};
  bool stopping_ = false;
  int runningSlot_ = -1;
  std::int64_t runningDeadlineNs_ = 0;
  TimerId nextId_ = 1;
  std::uint64_t nextOrder_ = 0;
  const bool tryRealtime_;
  std::atomic<bool> realtime_{false};
  std::thread thread_;  // last: starts after every other member is ready
};

// CLOCK_MONOTONIC in nanoseconds, the timer's time base.
std::int64_t monotonicNowNs();

}  // namespace sparkwheel::platform::posix

// The periodic timer that paces the keying engine. Every callback of one timer object runs on
// one thread, one at a time, so callbacks never overlap. A callback may cancel its own timer
// and arm a new one with another period; a chain of re-armed steps is how the engine keys.
//
// Deadlines are chained, not counted from each wake-up: a callback that runs on time (within
// the backend's allowance for wake-up latency) arms its successor from its own deadline, so
// small latencies never add up. When the schedule has fallen behind (a callback woke late, or
// was held up before it armed), the chain re-bases on the present instead: the step armed
// counts from now less the allowance, and a periodic timer's next deadline from its late
// start less the allowance. A step may so come out longer than its period, never shorter by
// more than the allowance: a late tick lengthens a gap and never cuts a mark short.
#pragma once

#include <cstdint>
#include <functional>

namespace sparkwheel::platform {

class PeriodicTimer {
 public:
  using TimerId = std::uint32_t;  // 0 is no timer
  using Callback = std::function<void()>;

  virtual ~PeriodicTimer() = default;

  // Calls callback every periodMs milliseconds (at least 1) until cancelled. Deadlines are
  // absolute: deadline n + 1 = deadline n + period while callbacks run on time (see above).
  // Returns 0 when no timer could be armed (shut down or out of slots).
  virtual TimerId arm(int periodMs, Callback callback) = 0;

  // No later callback of this timer starts. Returns at once, without waiting for a callback
  // that is running now: that one may be blocked on the UI thread that is cancelling. Unknown
  // or already cancelled ids are ignored.
  virtual void cancel(TimerId id) = 0;

  // True on the thread that runs this object's callbacks, while it runs one.
  virtual bool inCallback() const = 0;
};

}  // namespace sparkwheel::platform

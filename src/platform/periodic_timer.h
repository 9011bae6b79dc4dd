// The periodic timer that paces the keying engine. Every callback of one timer object runs on
// one thread, one at a time, so callbacks never overlap. A callback may cancel its own timer
// and arm a new one with another period; the new timer's first deadline then counts from the
// deadline of the callback that armed it, not from the moment it ran, so a chain of re-armed
// steps keeps exact time however late each callback itself runs.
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
  // absolute: deadline n + 1 = deadline n + period, so lateness never accumulates. Returns 0
  // when no timer could be armed (shut down or out of slots).
  virtual TimerId arm(int periodMs, Callback callback) = 0;

  // No later callback of this timer starts. Returns at once, without waiting for a callback
  // that is running now: that one may be blocked on the UI thread that is cancelling. Unknown
  // or already cancelled ids are ignored.
  virtual void cancel(TimerId id) = 0;

  // True on the thread that runs this object's callbacks, while it runs one.
  virtual bool inCallback() const = 0;
};

}  // namespace sparkwheel::platform

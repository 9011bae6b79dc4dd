/*
 * Keeps armed callbacks in a fixed set of slots and runs them in deadline order on the thread that
 * drives the clock. runNext is the single step: it takes the earliest slot, moves the clock,
 * re-arms the slot and calls its callback. advance and runUntil repeat that step up to an end time
 * fixed on entry. mutex_ guards slots and clock but is released during a callback, which may
 * therefore arm, cancel or stall.
 */
#include "platform/virtual/virtual_timer.h"

#include <algorithm>

namespace sparkwheel::platform::virtualtime {

PeriodicTimer::TimerId VirtualTimer::arm(int periodMs, Callback callback) {
  if (!callback) return 0;
  std::lock_guard lock(mutex_);
  // The slot of the running callback is never reused while it runs: its function object is
  // still executing.
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.id != 0 || i == runningSlot_) continue;
    slot.id = nextId_++;
    // Zero marks a free slot, so the counter skips it when it wraps.
    if (nextId_ == 0) nextId_ = 1;
    slot.periodMs = std::max(1, periodMs);
    slot.deadlineMs = nowMs_ + slot.periodMs;
    slot.order = nextOrder_++;
    slot.callback = std::move(callback);
    return slot.id;
  }
  return 0;
}

void VirtualTimer::cancel(TimerId id) {
  if (id == 0) return;
  std::lock_guard lock(mutex_);
  for (Slot& slot : slots_) {
    // Also ends a timer from inside its own callback, since runNext re-arms before calling.
    if (slot.id == id) slot.id = 0;  // the callback object stays until the slot is reused
  }
}

bool VirtualTimer::inCallback() const {
  std::lock_guard lock(mutex_);
  return runningSlot_ >= 0 && runningThread_ == std::this_thread::get_id();
}

std::int64_t VirtualTimer::nowMs() const {
  std::lock_guard lock(mutex_);
  return nowMs_;
}

int VirtualTimer::earliestLocked() const {
  int best = -1;
  for (int i = 0; i < kSlots; ++i) {
    const Slot& slot = slots_[i];
    if (slot.id == 0) continue;
    if (best < 0 || slot.deadlineMs < slots_[best].deadlineMs ||
        (slot.deadlineMs == slots_[best].deadlineMs && slot.order < slots_[best].order)) {
      best = i;
    }
  }
  return best;
}

bool VirtualTimer::runNext() {
  Callback* callback = nullptr;
  {
    std::lock_guard lock(mutex_);
    const int i = earliestLocked();
    if (i < 0) return false;
    Slot& slot = slots_[i];
    // The clock never goes back: with period 10 and deadline 10, a stall to 25 makes an overdue
    // callback run at 25 and next at 35, without making up missed periods.
    nowMs_ = std::max(nowMs_, slot.deadlineMs + nextDelayMs_);
    nextDelayMs_ = 0;
    // Late (held up, or behind a callback that was): the next deadline counts from now.
    slot.deadlineMs = nowMs_ + slot.periodMs;
    slot.order = nextOrder_++;
    runningSlot_ = i;
    runningThread_ = std::this_thread::get_id();
    // Stays valid without the lock because arm skips the running slot.
    callback = &slot.callback;
  }
  (*callback)();
  std::lock_guard lock(mutex_);
  runningSlot_ = -1;
  runningThread_ = {};
  return true;
}

void VirtualTimer::advance(std::int64_t ms) {
  const std::int64_t end = nowMs() + std::max<std::int64_t>(0, ms);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      const int i = earliestLocked();
      // A deadline exactly at end still runs.
      if (i < 0 || slots_[i].deadlineMs > end) break;
    }
    runNext();
  }
  std::lock_guard lock(mutex_);
  nowMs_ = std::max(nowMs_, end);
}

bool VirtualTimer::runUntil(const std::function<bool()>& done, std::int64_t limitMs) {
  const std::int64_t end = nowMs() + std::max<std::int64_t>(0, limitMs);
  for (;;) {
    if (done()) return true;
    {
      std::lock_guard lock(mutex_);
      const int i = earliestLocked();
      // With nothing armed the clock stays put instead of moving to the limit.
      if (i < 0) return false;
      if (slots_[i].deadlineMs > end) {
        nowMs_ = std::max(nowMs_, end);
        return false;
      }
    }
    runNext();
  }
}

bool VirtualTimer::runUntilIdle(std::int64_t limitMs) {
  return runUntil([this] { return armedCount() == 0; }, limitMs);
}

void VirtualTimer::stall(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  // Tested directly because inCallback would lock mutex_ a second time.
  if (runningSlot_ >= 0 && runningThread_ == std::this_thread::get_id()) {
    nowMs_ += std::max<std::int64_t>(0, ms);
  }
}

void VirtualTimer::delayNextCallback(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  nextDelayMs_ = std::max<std::int64_t>(0, ms);
}

int VirtualTimer::armedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.id != 0; }));
}

}  // namespace sparkwheel::platform::virtualtime

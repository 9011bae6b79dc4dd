#include "platform/posix/posix_periodic_timer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace sparkwheel::platform::posix {

namespace {
constexpr std::int64_t kNsPerMs = 1'000'000;
// Closer than this to a deadline the thread stops listening for arm and cancel and sleeps
// straight to the deadline; farther away it waits on the condition variable so a new
// earlier deadline or the shut-down wakes it.
constexpr std::int64_t kFinalStretchNs = 2 * kNsPerMs;
// Wake-up latency up to this is absorbed: the chain goes on from the deadline, so the long-run
// timing stays exact. A callback later than this (a loaded machine, a blocking write, a slow
// UI thread, a suspended machine) re-bases the schedule on the present less this much, so no
// step after it comes out shorter than its period by more than this, and missed periods are
// never fired back to back. One millisecond is the resolution the periods are given in.
constexpr std::int64_t kOnTimeAllowanceNs = 1 * kNsPerMs;

void sleepUntil(std::int64_t deadlineNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

thread_local const PosixPeriodicTimer* tCurrentTimer = nullptr;
}  // namespace

std::int64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

PosixPeriodicTimer::PosixPeriodicTimer(bool tryRealtime)
    : tryRealtime_(tryRealtime), thread_([this] { run(); }) {}

PosixPeriodicTimer::~PosixPeriodicTimer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

PeriodicTimer::TimerId PosixPeriodicTimer::arm(int periodMs, Callback callback) {
  if (!callback) return 0;
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return 0;
    for (int i = 0; i < kSlots; ++i) {
      Slot& slot = slots_[i];
      if (slot.id != 0 || i == runningSlot_) continue;
      const bool fromCallback = tCurrentTimer == this && runningSlot_ >= 0;
      const std::int64_t now = monotonicNowNs();
      // From a callback, the chain goes on from its deadline unless it has fallen behind the
      // present meanwhile (a callback held up before it armed).
      const std::int64_t base =
          fromCallback ? std::max(runningDeadlineNs_, now - kOnTimeAllowanceNs) : now;
      slot.id = id = nextId_++;
      if (nextId_ == 0) nextId_ = 1;
      slot.periodNs = std::max(1, periodMs) * kNsPerMs;
      slot.deadlineNs = base + slot.periodNs;
      slot.order = nextOrder_++;
      slot.callback = std::move(callback);
      break;
    }
  }
  if (id != 0) wake_.notify_all();
  return id;
}

void PosixPeriodicTimer::cancel(TimerId id) {
  if (id == 0) return;
  std::lock_guard lock(mutex_);
  for (Slot& slot : slots_) {
    if (slot.id == id) slot.id = 0;
  }
}

bool PosixPeriodicTimer::inCallback() const {
  return tCurrentTimer == this;
}

int PosixPeriodicTimer::earliestLocked() const {
  int best = -1;
  for (int i = 0; i < kSlots; ++i) {
    const Slot& slot = slots_[i];
    if (slot.id == 0) continue;
    if (best < 0 || slot.deadlineNs < slots_[best].deadlineNs ||
        (slot.deadlineNs == slots_[best].deadlineNs && slot.order < slots_[best].order)) {
      best = i;
    }
  }
  return best;
}

void PosixPeriodicTimer::run() {
  // Real-time priority where the user may have it (an rtprio limit or CAP_SYS_NICE); keying is
  // the one thing on this machine whose lateness the other station hears.
  sched_param param{};
  param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO));
  const bool realtime =
      tryRealtime_ && pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;

  // The kernel may otherwise let a sleep overrun by its default slack of 50 us.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  std::unique_lock lock(mutex_);
  realtime_ = realtime;
  while (!stopping_) {
    const int i = earliestLocked();
    if (i < 0) {
      wake_.wait(lock);
      continue;
    }
    const std::int64_t deadline = slots_[i].deadlineNs;
    const std::int64_t now = monotonicNowNs();
    if (deadline - now > kFinalStretchNs) {
      const auto until = std::chrono::steady_clock::time_point(
          std::chrono::nanoseconds(deadline - kFinalStretchNs / 2));
      wake_.wait_until(lock, until);
      continue;
    }
    if (deadline > now) {
      lock.unlock();
      sleepUntil(deadline);
      lock.lock();
      continue;  // look again: the slot may have been cancelled meanwhile
    }
    Slot& slot = slots_[i];
    runningSlot_ = i;
    // A late wake-up re-bases the schedule: the step that starts now keeps its full length.
    runningDeadlineNs_ = std::max(deadline, now - kOnTimeAllowanceNs);
    slot.deadlineNs = runningDeadlineNs_ + slot.periodNs;
    slot.order = nextOrder_++;
    Callback* callback = &slot.callback;
    lock.unlock();
    tCurrentTimer = this;
    (*callback)();
    tCurrentTimer = nullptr;
    lock.lock();
    runningSlot_ = -1;
  }
}

}  // namespace sparkwheel::platform::posix

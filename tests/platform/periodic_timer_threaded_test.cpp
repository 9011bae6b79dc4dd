#include "platform/posix/posix_periodic_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace sparkwheel::platform::posix {
namespace {

using namespace std::chrono_literals;

// A one-shot latch with a generous guard, so a fault shows as a failure, not a hang.
class Latch {
 public:
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait(std::chrono::seconds guard = 30s) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, guard, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Also destroys the timer with three timers still armed.
TEST(PosixPeriodicTimer, CallbacksOfSeveralTimersNeverOverlap) {
  std::atomic<int> inside{0}, overlaps{0}, calls{0};
  Latch enough;
  {
    PosixPeriodicTimer timer;
    const auto body = [&] {
      if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
      std::this_thread::yield();
      inside.fetch_sub(1);
      if (calls.fetch_add(1) == 60) enough.open();
    };
    for (int i = 0; i < 3; ++i) ASSERT_NE(timer.arm(1, body), 0u);
    ASSERT_TRUE(enough.wait());
  }
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(PosixPeriodicTimer, ACallbackReArmsItselfWithANewPeriod) {
  PosixPeriodicTimer timer;
  std::atomic<int> steps{0};
  std::atomic<PeriodicTimer::TimerId> id{0};
  std::atomic<bool> inCallbackSeen{true};
  Latch done;
  std::function<void()> tick = [&] {
    inCallbackSeen = inCallbackSeen && timer.inCallback();
    timer.cancel(id.load());
    if (steps.fetch_add(1) < 20) {
      id = timer.arm(1 + steps.load() % 3, tick);
    } else {
      done.open();
    }
  };
  id = timer.arm(2, tick);
  ASSERT_TRUE(done.wait());
  EXPECT_EQ(steps.load(), 21);
  EXPECT_TRUE(inCallbackSeen.load());
  EXPECT_FALSE(timer.inCallback());
}

// A callback held up past its successor's deadline before it arms: the step it arms counts
// from the present (less the 1 ms allowance), not from the deadline already gone by.
TEST(PosixPeriodicTimer, AStepArmedByAHeldUpCallbackKeepsItsFullLength) {
  PosixPeriodicTimer timer;
  std::atomic<std::int64_t> armedAt{0}, ranAt{0};
  std::atomic<PeriodicTimer::TimerId> id{0};
  Latch done;
  std::function<void()> second = [&] {
    ranAt = monotonicNowNs();
    timer.cancel(id.load());
    done.open();
  };
  id = timer.arm(1, [&] {
    timer.cancel(id.load());
    std::this_thread::sleep_for(60ms);
    armedAt = monotonicNowNs();
    id = timer.arm(20, second);
  });
  ASSERT_TRUE(done.wait());
  EXPECT_GE(ranAt.load() - armedAt.load(), 19'000'000);
}

// A periodic callback held up for ten periods: the next one runs when it returns, the one
// after that a period later; the missed ones are not fired back to back.
TEST(PosixPeriodicTimer, MissedPeriodsAreNotFiredBackToBack) {
  PosixPeriodicTimer timer;
  std::mutex m;
  std::vector<std::int64_t> starts;
  std::int64_t heldUntil = 0;
  Latch done;
  const auto id = timer.arm(10, [&] {
    const std::int64_t now = monotonicNowNs();
    std::size_t n = 0;
    {
      std::lock_guard lock(m);
      starts.push_back(now);
      n = starts.size();
    }
    if (n == 3) {
      std::this_thread::sleep_for(100ms);
      std::lock_guard lock(m);
      heldUntil = monotonicNowNs();
    }
    if (n == 8) done.open();
  });
  ASSERT_TRUE(done.wait());
  timer.cancel(id);
  std::lock_guard lock(m);
  // Every later deadline is at least 9 ms after the one that ran as the hold ended.
  const auto soonAfter = std::count_if(starts.begin() + 3, starts.end(),
                                       [&](std::int64_t t) { return t < heldUntil + 8'000'000; });
  EXPECT_EQ(soonAfter, 1);
}

// The UI thread cancels while the callback waits for that very UI thread: cancel must return.
TEST(PosixPeriodicTimer, CancelDoesNotWaitForABlockedCallback) {
  Latch entered, release;
  std::atomic<int> calls{0};
  PosixPeriodicTimer timer;
  const auto id = timer.arm(1, [&] {
    if (calls.fetch_add(1) == 0) {
      entered.open();
      release.wait();
    }
  });
  ASSERT_TRUE(entered.wait());
  auto cancelled = std::async(std::launch::async, [&] { timer.cancel(id); });
  EXPECT_EQ(cancelled.wait_for(30s), std::future_status::ready);
  release.open();
  cancelled.get();
  // No callback after cancel returned, other than the one already running.
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace sparkwheel::platform::posix

#include "platform/posix/posix_periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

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

#include "platform/virtual/virtual_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace sparkwheel::platform::virtualtime {
namespace {

TEST(VirtualTimer, PeriodicDeadlinesAdvanceOnlyByThePeriod) {
  VirtualTimer timer;
  std::vector<std::int64_t> at;
  const auto id = timer.arm(57, [&] { at.push_back(timer.nowMs()); });
  ASSERT_NE(id, 0u);
  timer.advance(200);
  EXPECT_EQ(at, (std::vector<std::int64_t>{57, 114, 171}));
  EXPECT_EQ(timer.nowMs(), 200);
  timer.cancel(id);
  timer.advance(1000);
  EXPECT_EQ(at.size(), 3u);
  EXPECT_FALSE(timer.runNext());
}

// The engine's pattern: each callback cancels itself and arms the next step. The chain keeps
// the sum of the periods exactly, counted from each callback's own deadline.
TEST(VirtualTimer, ReArmingFromACallbackCountsFromItsDeadline) {
  VirtualTimer timer;
  const std::vector<int> periods{60, 60, 180, 1, 420};
  std::vector<std::int64_t> at;
  std::size_t step = 0;
  PeriodicTimer::TimerId id = 0;
  std::function<void()> tick = [&] {
    at.push_back(timer.nowMs());
    timer.cancel(id);
    id = step < periods.size() ? timer.arm(periods[step++], tick) : 0;
    EXPECT_TRUE(timer.inCallback());
  };
  id = timer.arm(10, tick);
  ASSERT_TRUE(timer.runUntilIdle(10000));
  EXPECT_EQ(at, (std::vector<std::int64_t>{10, 70, 130, 310, 311, 731}));
  EXPECT_FALSE(timer.inCallback());
}

// Fallen behind, the schedule goes on from the present: missed periods are not made up back
// to back, and a step armed by a held-up callback counts in full from when it is armed.
TEST(VirtualTimer, ALateOrHeldUpCallbackReBasesTheScheduleOnThePresent) {
  VirtualTimer timer;
  std::vector<std::int64_t> at;
  const auto id = timer.arm(10, [&] {
    at.push_back(timer.nowMs());
    if (at.size() == 1) timer.delayNextCallback(25);
    if (at.size() == 4) timer.stall(35);
  });
  timer.advance(120);
  // 20 woken at 45; 65 held until 100.
  EXPECT_EQ(at, (std::vector<std::int64_t>{10, 45, 55, 65, 100, 110, 120}));
  timer.cancel(id);

  at.clear();
  PeriodicTimer::TimerId chain = 0;
  std::function<void()> tick = [&] {
    at.push_back(timer.nowMs());
    timer.cancel(chain);
    if (at.size() == 2) timer.stall(50);  // held 50 ms, then arms a 20 ms step
    chain = at.size() < 4 ? timer.arm(20, tick) : 0;
  };
  chain = timer.arm(20, tick);
  ASSERT_TRUE(timer.runUntilIdle(10000));
  EXPECT_EQ(at, (std::vector<std::int64_t>{140, 160, 230, 250}));
  timer.stall(1000);  // outside a callback: nothing to hold
  EXPECT_EQ(timer.nowMs(), 250);
}

TEST(VirtualTimer, EqualDeadlinesRunInArmingOrderAndRunUntilStopsAtItsLimit) {
  VirtualTimer timer;
  std::vector<char> order;
  timer.arm(10, [&] { order.push_back('a'); });
  timer.arm(10, [&] { order.push_back('b'); });
  timer.arm(5, [&] { order.push_back('c'); });
  EXPECT_FALSE(timer.runUntil([] { return false; }, 20));
  // 5: c; 10: a b c; 15: c; 20: a b c.
  EXPECT_EQ(std::string(order.begin(), order.end()), "cabccabc");
  EXPECT_EQ(timer.nowMs(), 20);
}

TEST(VirtualTimer, RefusesWhenEverySlotIsTakenAndReusesCancelledOnes) {
  VirtualTimer timer;
  std::vector<PeriodicTimer::TimerId> ids;
  for (int i = 0; i < VirtualTimer::kSlots; ++i) ids.push_back(timer.arm(5, [] {}));
  EXPECT_EQ(timer.arm(5, [] {}), 0u);
  timer.cancel(ids[3]);
  const auto again = timer.arm(5, [] {});
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, ids[3]);  // ids are not reused, so a stale cancel cannot hit it
  timer.cancel(ids[3]);
  EXPECT_EQ(timer.armedCount(), VirtualTimer::kSlots);
  EXPECT_EQ(timer.arm(5, nullptr), 0u);
}

}  // namespace
}  // namespace sparkwheel::platform::virtualtime

// The console's window timer on a QTimer: callable from any thread, the last call winning.
#include <gtest/gtest.h>

#include <thread>

#include "platform/qt/qt_link_timer.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform::qt {
namespace {

using sparkwheel::testing::processEventsUntil;

TEST(QtLinkTimer, TicksAtItsPeriodUntilStoppedAndStartReplacesIt) {
  int ticks = 0;
  QtLinkTimer timer([&] { ++ticks; });
  timer.start(20);
  EXPECT_TRUE(processEventsUntil([&] { return ticks >= 2; }));
  timer.start(40);  // the same timer with the new period, not a second one
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 40);
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  const int stoppedAt = ticks;
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, stoppedAt);
  timer.start(0);
  EXPECT_EQ(timer.interval(), QtLinkTimer::kMinimumPeriodMs);
  timer.stop();
}

TEST(QtLinkTimer, ACallFromAnotherThreadIsCarriedOverAndTheLastCallWins) {
  int ticks = 0;
  QtLinkTimer timer([&] { ++ticks; });
  std::thread([&] { timer.start(15); }).join();
  EXPECT_FALSE(timer.isActive());  // not before the UI thread takes the call
  EXPECT_TRUE(processEventsUntil([&] { return timer.isActive(); }));
  EXPECT_EQ(timer.interval(), 15);
  EXPECT_TRUE(processEventsUntil([&] { return ticks >= 1; }));

  // The UI thread stops the timer after another thread restarted it: the restart, carried
  // over later, must not undo the stop.
  std::thread([&] { timer.start(25); }).join();
  timer.stop();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace sparkwheel::platform::qt

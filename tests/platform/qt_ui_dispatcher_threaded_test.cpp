// What the Qt dispatcher adds to the dispatcher contract (ui_dispatcher_threaded_test.cpp
// holds it to the contract itself): a request that runs a nested event loop keeps the queue
// out, and a request that throws throws in its caller.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/qt/qt_ui_dispatcher.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform::qt {
namespace {

using sparkwheel::testing::processEventsUntil;

// A modal dialog inside a request runs the event loop; another thread's request must not run
// in the middle of the first one.
TEST(QtUiDispatcher, AQueuedRequestWaitsForTheRequestWhoseNestedLoopIsRunning) {
  QtUiDispatcher ui;
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  bool ranInside = true;
  std::thread capture;
  ASSERT_TRUE(ui.invokeSync([&] {
    capture = std::thread([&] {
      EXPECT_TRUE(ui.invokeSync([&] { ran = true; }));
      returned = true;
    });
    EXPECT_TRUE(processEventsUntil([&] { return ui.waitingRequests() == 1; }));
    for (int i = 0; i < 50; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ranInside = ran.load();
  }));
  EXPECT_FALSE(ranInside);
  EXPECT_TRUE(processEventsUntil([&] { return returned.load(); }));
  capture.join();
  EXPECT_TRUE(ran);
}

TEST(QtUiDispatcher, ARequestThatThrowsThrowsInItsCallerAndTheQueueGoesOn) {
  QtUiDispatcher ui;
  std::atomic<int> stage{0};
  bool caught = false;
  bool ranAfter = false;
  std::thread capture([&] {
    try {
      ui.invokeSync([] { throw std::runtime_error("device gone"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "device gone";
    }
    ranAfter = ui.invokeSync([] {});
    stage = 1;
  });
  EXPECT_TRUE(processEventsUntil([&] { return stage.load() == 1; }));
  capture.join();
  EXPECT_TRUE(caught);
  EXPECT_TRUE(ranAfter);
}

}  // namespace
}  // namespace sparkwheel::platform::qt

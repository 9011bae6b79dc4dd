// The keying engine on the real timer thread, with the UI requests of the memory dispatcher:
// the same edges as on virtual time, and a clean stop in the middle of a transmission.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/posix/posix_periodic_timer.h"
#include "transmit/keying_engine.h"
#include "transmit/keying_fixture.h"

namespace sparkwheel {
namespace {

using namespace std::chrono_literals;

class KindRecorder final : public KeyOutput {
 public:
  void keyDown() override { add("KEY down"); }
  void keyUp() override { add("KEY up"); }
  void pttAssert() override { add("PTT on"); }
  void pttRelease() override { add("PTT off"); }
  std::vector<std::string> kinds() const {
    std::lock_guard lock(m_);
    return kinds_;
  }
  bool waitFor(std::size_t n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 60s, [&] { return kinds_.size() >= n; });
  }

 private:
  void add(const char* kind) {
    std::lock_guard lock(m_);
    kinds_.emplace_back(kind);
    cv_.notify_all();
  }
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> kinds_;
};

struct RealTimeRig {
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane transmitPane, receivePane;
  platform::memory::MemoryTextEdit hisCall, hisName, hisQth;
  platform::memory::MemoryComboBox hisRst, myRst, greeting;
  platform::memory::MemoryTrackBar slider;
  platform::memory::MemoryLabel label;
  platform::memory::MemoryButton autoCq;
  platform::memory::MemoryMessageBox messageBox;
  platform::memory::FixedClock clock;
  MorseTables tables;
  ReceiveShared receive;
  KeyingState state;
  KindRecorder key;
  TransmitText text{state, receive,
                    TransmitControls{transmitPane, hisCall, hisName, hisQth, hisRst, myRst,
                                     greeting, slider, label, autoCq},
                    clock};
  platform::posix::PosixPeriodicTimer timer;  // after what its callbacks use
  std::unique_ptr<KeyingEngine> engine;

  RealTimeRig() {
    slider.setRange(0, 31);
    state.captureRunning = true;
    state.txSpeedStep = 31;
    ui.invokeSync([&] { text.clearTransmitPane(); });
    engine = std::make_unique<KeyingEngine>(
        state, KeyingPlatform{timer, ui, transmitPane, receivePane, messageBox}, key, receive,
        tables, text);
  }
};

// The reference: the same text on virtual time.
std::vector<std::string> virtualKinds(std::string_view text, int pttLeadMs) {
  testing::KeyingRig rig;
  rig.state.txSpeedStep = 31;
  rig.state.pttLeadMs = pttLeadMs;
  rig.start();
  rig.type(text);
  EXPECT_TRUE(rig.runToIdle());
  std::vector<std::string> kinds;
  for (const auto& e : rig.key.edges()) kinds.push_back(e.what);
  return kinds;
}

TEST(KeyingEngineRealTime, KeysTheSameEdgesAsOnVirtualTimeWhileTheUiQueuesMore) {
  const auto expected = virtualKinds("PARISPARIS", 25);
  RealTimeRig rig;
  rig.state.pttLeadMs = 25;
  rig.engine->start(1);
  rig.ui.invokeSync([&] { rig.text.queueForSending("PARIS"); });
  ASSERT_TRUE(rig.key.waitFor(3));
  // Appended while the engine sends: the UI thread and the timer thread share the pane. No
  // separator: the queued text is trimmed.
  rig.ui.invokeSync([&] { rig.text.queueForSending(" PARIS"); });
  ASSERT_TRUE(rig.key.waitFor(expected.size()));
  rig.engine->stop();
  EXPECT_EQ(rig.key.kinds(), expected);
  EXPECT_EQ(rig.receivePane.text(), "\rTX> PARISPARIS");
}

TEST(KeyingEngineRealTime, ShutDownInTheMiddleOfATransmissionEndsCleanly) {
  RealTimeRig rig;
  rig.engine->start(1);
  rig.ui.invokeSync([&] { rig.text.queueForSending("CQ CQ CQ DE JA1ZZZ K"); });
  ASSERT_TRUE(rig.key.waitFor(4));
  // Shut-down order: refuse UI requests, cancel the timer, then let the engine go.
  rig.ui.shutdown();
  rig.engine->stop();
  rig.engine.reset();
  const auto n = rig.key.kinds().size();
  EXPECT_LT(n, 60u);  // far from the whole text
}

}  // namespace
}  // namespace sparkwheel

// The keying engine on the real timer thread, with the UI requests of the memory dispatcher:
// the same edges as on virtual time, and a clean stop in the middle of a transmission.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/posix/posix_periodic_timer.h"
#include "transmit/keying_engine.h"
#include "transmit/keying_fixture.h"

namespace sparkwheel {
namespace {

using namespace std::chrono_literals;

// Records each edge with the monotonic time its write returned. A hold makes the nth write of
// one kind block first, as a busy keyer or HamLog would: its edge lands at the end.
class KindRecorder final : public KeyOutput {
 public:
  struct Hold {
    std::string kind;
    int nth;
    std::chrono::milliseconds length;
  };
  explicit KindRecorder(std::vector<Hold> holds = {}) : holds_(std::move(holds)) {}
  void keyDown() override { add("KEY down"); }
  void keyUp() override { add("KEY up"); }
  void pttAssert() override { add("PTT on"); }
  void pttRelease() override { add("PTT off"); }
  std::vector<std::string> kinds() const {
    std::lock_guard lock(m_);
    return kinds_;
  }
  std::vector<std::int64_t> stampsNs() const {
    std::lock_guard lock(m_);
    return stamps_;
  }
  bool waitFor(std::size_t n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 60s, [&] { return kinds_.size() >= n; });
  }
  void setHolds(std::vector<Hold> holds) {
    std::lock_guard lock(m_);
    holds_ = std::move(holds);
  }

 private:
  void add(const char* kind) {
    std::chrono::milliseconds hold{0};
    {
      std::lock_guard lock(m_);
      const int nth = static_cast<int>(std::count(kinds_.begin(), kinds_.end(), kind)) + 1;
      for (const Hold& h : holds_) {
        if (h.kind == kind && h.nth == nth) hold = h.length;
      }
    }
    if (hold.count() > 0) std::this_thread::sleep_for(hold);
    const std::int64_t t = platform::posix::monotonicNowNs();
    std::lock_guard lock(m_);
    kinds_.emplace_back(kind);
    stamps_.push_back(t);
    cv_.notify_all();
  }
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Hold> holds_;
  std::vector<std::string> kinds_;
  std::vector<std::int64_t> stamps_;
};

// The engine's way to the UI thread: the rig's dispatcher, blocking for holdLength after the
// request that takes the nth character (0: never), as a busy UI thread would.
class HoldingUi final : public platform::UiDispatcher {
 public:
  HoldingUi(platform::UiDispatcher& ui, const KeyingState& state) : ui_(ui), state_(state) {}
  bool invokeSync(const std::function<void()>& fn) override {
    // Runs on the timer thread, which alone touches patternLoaded.
    const bool loadedBefore = state_.patternLoaded;
    const bool ran = ui_.invokeSync(fn);
    if (!loadedBefore && state_.patternLoaded && ++taken_ == holdNth.load()) {
      std::this_thread::sleep_for(holdLength.load());
    }
    return ran;
  }
  bool post(std::function<void()> fn) override { return ui_.post(std::move(fn)); }
  void shutdown() override { ui_.shutdown(); }
  bool isShutDown() const override { return ui_.isShutDown(); }

  std::atomic<int> holdNth{0};
  std::atomic<std::chrono::milliseconds> holdLength{0ms};

 private:
  platform::UiDispatcher& ui_;
  const KeyingState& state_;
  int taken_ = 0;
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
  ReceivePaneWriter paneWriter{receivePane, receive};
  KeyingState state;
  KindRecorder key;
  HoldingUi engineUi{ui, state};
  testing::RecordingWiring wiring;  // the timer thread alone calls it
  TransmitText text{state, receive,
                    TransmitControls{transmitPane, hisCall, hisName, hisQth, hisRst, myRst,
                                     greeting, slider, label, autoCq},
                    clock, wiring};
  platform::posix::PosixPeriodicTimer timer;  // after what its callbacks use
  std::unique_ptr<KeyingEngine> engine;

  explicit RealTimeRig(int step = 31) {
    slider.setRange(0, 31);
    state.captureRunning = true;
    state.txSpeedStep = step;
    ui.invokeSync([&] { text.clearTransmitPane(); });
    engine = std::make_unique<KeyingEngine>(
        state, KeyingPlatform{timer, engineUi, transmitPane, paneWriter, messageBox}, key, receive,
        tables, text, wiring, wiring);
  }
};

// The reference: the same text on virtual time.
std::vector<testing::Edge> virtualEdges(std::string_view text, int pttLeadMs, int step = 31) {
  testing::KeyingRig rig;
  rig.state.txSpeedStep = step;
  rig.state.pttLeadMs = pttLeadMs;
  rig.start();
  rig.type(text);
  EXPECT_TRUE(rig.runToIdle());
  return rig.key.edges();
}

std::vector<std::string> virtualKinds(std::string_view text, int pttLeadMs) {
  std::vector<std::string> kinds;
  for (const auto& e : virtualEdges(text, pttLeadMs)) kinds.push_back(e.what);
  return kinds;
}

// Each interval that starts at a key-down edge, or at the PTT edge that raises it, and ends
// at the next edge that changes the key: the marks and the PTT lead, in ms.
std::vector<double> markLengthsMs(const std::vector<std::string>& kinds,
                                  const std::vector<double>& atMs) {
  std::vector<double> out;
  bool down = false;
  double since = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == "PTT on") since = atMs[i];
    if (kinds[i] == "KEY down" && !down) {
      if (i > 0 && kinds[i - 1] == "PTT on") out.push_back(atMs[i] - since);
      down = true;
      since = atMs[i];
    } else if (kinds[i] == "KEY up" && down) {
      down = false;
      out.push_back(atMs[i] - since);
    }
  }
  return out;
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

// Writes and UI requests that block, each for longer than the step that follows it: PTT
// asserted 400 ms late, the request that takes a character 300 ms, a key-up write that blocks
// past the gap after it, a key-down write that blocks 120 ms. The schedule falls behind; no
// mark and no PTT lead comes out shorter than its computed length (the timer re-bases on the
// present less its 1 ms allowance, so that bound holds however loaded the machine is).
TEST(KeyingEngineRealTime, HeldWritesAndUiRequestsNeverCutAMarkShort) {
  constexpr std::string_view kText = "TTMT";
  constexpr int kStep = 15, kLeadMs = 100;
  std::vector<std::string> expectedKinds;
  std::vector<double> virtualMs;
  for (const auto& e : virtualEdges(kText, kLeadMs, kStep)) {
    expectedKinds.push_back(e.what);
    virtualMs.push_back(static_cast<double>(e.ms));
  }
  const std::vector<double> computed = markLengthsMs(expectedKinds, virtualMs);
  ASSERT_EQ(computed.size(), 6u);  // the lead and five dashes

  RealTimeRig rig(kStep);
  rig.state.pttLeadMs = kLeadMs;
  rig.key.setHolds({{"PTT on", 1, 400ms}, {"KEY up", 3, 80ms}, {"KEY down", 5, 120ms}});
  rig.engineUi.holdNth = 2;
  rig.engineUi.holdLength = 300ms;
  rig.engine->start(1);
  rig.ui.invokeSync([&] { rig.text.queueForSending(std::string(kText)); });
  ASSERT_TRUE(rig.key.waitFor(expectedKinds.size()));
  rig.engine->stop();

  ASSERT_EQ(rig.key.kinds(), expectedKinds);
  std::vector<double> atMs;
  for (const std::int64_t ns : rig.key.stampsNs()) atMs.push_back(static_cast<double>(ns) / 1e6);
  const std::vector<double> keyed = markLengthsMs(rig.key.kinds(), atMs);
  ASSERT_EQ(keyed.size(), computed.size());
  constexpr double kToleranceMs = 1.5;  // the timer's allowance, and clock reads
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    EXPECT_GE(keyed[i], computed[i] - kToleranceMs) << "interval " << i << " of " << kText;
  }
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

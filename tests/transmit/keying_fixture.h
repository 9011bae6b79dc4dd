// The keying engine on virtual time with memory controls: every key and PTT edge is recorded
// with its virtual millisecond, so tests read the timing the radio would get.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/virtual/virtual_timer.h"
#include "receive/morse_table.h"
#include "receive/receive_shared.h"
#include "transmit/key_output.h"
#include "transmit/keying_engine.h"
#include "transmit/transmit_text.h"

namespace sparkwheel::testing {

struct Edge {
  long long ms;
  std::string what;  // "KEY down", "KEY up", "PTT on", "PTT off"
  friend bool operator==(const Edge&, const Edge&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Edge& e) {
  return os << e.ms << " " << e.what;
}

// Where a test holds up the timer's thread, as a loaded machine, a blocking line write or a
// slow UI thread would: inside a line operation (its edge lands at the end of the hold), in
// the UI request of the tick that takes a character, or by waking the tick that follows an
// edge late.
enum class StallAt {
  nowhere,
  pttAssert,
  keyDown,
  keyUp,
  takingRequest,
  tickAfterKeyDown,
  tickAfterKeyUp
};

struct StallPlan {
  StallAt at = StallAt::nowhere;
  int nth = 1;  // the nth such place
  long long ms = 0;
};

class Staller {
 public:
  explicit Staller(platform::virtualtime::VirtualTimer& timer) : timer_(timer) {}
  void plan(StallPlan p) { plan_ = p, seen_ = 0; }
  void at(StallAt place) {
    if (place != plan_.at || ++seen_ != plan_.nth) return;
    if (place == StallAt::tickAfterKeyDown || place == StallAt::tickAfterKeyUp) {
      timer_.delayNextCallback(plan_.ms);
    } else {
      timer_.stall(plan_.ms);
    }
  }

 private:
  platform::virtualtime::VirtualTimer& timer_;
  StallPlan plan_;
  int seen_ = 0;
};

class RecordingKeyOutput final : public KeyOutput {
 public:
  RecordingKeyOutput(const platform::virtualtime::VirtualTimer& timer, Staller& staller)
      : timer_(timer), staller_(staller) {}
  void keyDown() override {
    staller_.at(StallAt::keyDown);
    add("KEY down");
    staller_.at(StallAt::tickAfterKeyDown);
  }
  void keyUp() override {
    staller_.at(StallAt::keyUp);
    add("KEY up");
    staller_.at(StallAt::tickAfterKeyUp);
  }
  void pttAssert() override {
    staller_.at(StallAt::pttAssert);
    add("PTT on");
  }
  void pttRelease() override { add("PTT off"); }
  std::vector<Edge> edges() const {
    std::lock_guard lock(mutex_);
    return edges_;
  }
  // Edges that change a line, times relative to the first of them (or to the timer's start):
  // an engine keys "up" at the end of every character although the key is already up.
  std::vector<Edge> changes(bool fromFirst = true) const {
    std::vector<Edge> out;
    bool key = false, ptt = false;
    for (const Edge& e : edges()) {
      bool& line = e.what.starts_with("KEY") ? key : ptt;
      const bool on = e.what.ends_with("down") || e.what.ends_with("on");
      if (line == on) continue;
      line = on;
      out.push_back(e);
    }
    if (fromFirst && !out.empty()) {
      const long long t0 = out.front().ms;
      for (Edge& e : out) e.ms -= t0;
    }
    return out;
  }

 private:
  void add(const char* what) {
    std::lock_guard lock(mutex_);
    edges_.push_back({timer_.nowMs(), what});
  }
  const platform::virtualtime::VirtualTimer& timer_;
  Staller& staller_;
  mutable std::mutex mutex_;
  std::vector<Edge> edges_;
};

// The engine's way to the UI thread: the memory dispatcher, with a hold after the request
// that takes a character.
class StallingUi final : public platform::UiDispatcher {
 public:
  StallingUi(platform::UiDispatcher& ui, const KeyingState& state, Staller& staller)
      : ui_(ui), state_(state), staller_(staller) {}
  bool invokeSync(const std::function<void()>& fn) override {
    const bool loadedBefore = state_.patternLoaded;
    const bool ran = ui_.invokeSync(fn);
    if (!loadedBefore && state_.patternLoaded) staller_.at(StallAt::takingRequest);
    return ran;
  }
  bool post(std::function<void()> fn) override { return ui_.post(std::move(fn)); }
  void shutdown() override { ui_.shutdown(); }
  bool isShutDown() const override { return ui_.isShutDown(); }

 private:
  platform::UiDispatcher& ui_;
  const KeyingState& state_;
  Staller& staller_;
};

// What the engine and the tags reach outside transmit, counted.
struct RecordingWiring final : SendTagActions, KeyingReceiver, KeyingHousekeeping {
  void remeasureSpeed() override { tags.push_back("F5"); }
  void qsoFromTag() override { tags.push_back("F6"); }
  void saveFromTag() override { tags.push_back("F7"); }
  void startCallCapture() override { tags.push_back("CALLGET"); }
  void restartSpeedSamples() override { ++sampleRestarts; }
  void resetDecoderAfterSend() override { ++decoderResets; }
  void clearWorkingBlock() override { ++blockClears; }
  void housekeep() override { ++housekeeping; }

  std::vector<std::string> tags;
  int sampleRestarts = 0, decoderResets = 0, blockClears = 0, housekeeping = 0;
};

struct KeyingRig {
  platform::virtualtime::VirtualTimer timer;
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane transmitPane, receivePane;
  platform::memory::MemoryTextEdit hisCall, hisName, hisQth;
  platform::memory::MemoryComboBox hisRst, myRst, greeting;
  platform::memory::MemoryTrackBar txSlider;
  platform::memory::MemoryLabel txLabel{"100/Min"};
  platform::memory::MemoryButton autoCq;
  platform::memory::MemoryMessageBox messageBox;
  platform::memory::FixedClock clock;
  MorseTables tables;
  ReceiveShared receive;
  ReceivePaneWriter paneWriter{receivePane, receive};
  KeyingState state;
  Staller staller{timer};
  RecordingKeyOutput key{timer, staller};
  StallingUi engineUi{ui, state, staller};
  RecordingWiring wiring;
  std::unique_ptr<TransmitText> text;
  std::unique_ptr<KeyingEngine> engine;

  KeyingRig() {
    txSlider.setRange(0, 31);
    txSlider.setPosition(15);
    receivePane.insert("RX> ");
    state.captureRunning = true;
  }
  ~KeyingRig() { engine.reset(); }

  // Builds the text and the engine, clears the pane and starts.
  void start() {
    text = std::make_unique<TransmitText>(
        state, receive,
        TransmitControls{transmitPane, hisCall, hisName, hisQth, hisRst, myRst, greeting, txSlider,
                         txLabel, autoCq},
        clock, wiring);
    engine = std::make_unique<KeyingEngine>(
        state, KeyingPlatform{timer, engineUi, transmitPane, paneWriter, messageBox}, key, receive,
        tables, *text, wiring, wiring);
    text->clearTransmitPane();
    engine->start();
  }

  void type(std::string_view s) { transmitPane.setCaret(-1), transmitPane.insert(s); }

  // Runs until the pane has been sent and PTT has dropped, then a little idle time more.
  bool runToIdle(long long limitMs = 60000) {
    const bool done = timer.runUntil(
        [this] { return engine->idle() && state.sendPosition.load() >= transmitPane.length(); },
        limitMs);
    timer.advance(200);
    return done;
  }
};

}  // namespace sparkwheel::testing

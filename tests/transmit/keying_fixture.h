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

class RecordingKeyOutput final : public KeyOutput {
 public:
  explicit RecordingKeyOutput(const platform::virtualtime::VirtualTimer& timer) : timer_(timer) {}
  void keyDown() override { add("KEY down"); }
  void keyUp() override { add("KEY up"); }
  void pttAssert() override { add("PTT on"); }
  void pttRelease() override { add("PTT off"); }
  std::vector<Edge> edges() const {
    std::lock_guard lock(mutex_);
    return edges_;
  }
  // Edges that change a line, times relative to the first of them: an engine keys "up" at
  // the end of every character although the key is already up.
  std::vector<Edge> changes() const {
    std::vector<Edge> out;
    bool key = false, ptt = false;
    for (const Edge& e : edges()) {
      bool& line = e.what.starts_with("KEY") ? key : ptt;
      const bool on = e.what.ends_with("down") || e.what.ends_with("on");
      if (line == on) continue;
      line = on;
      out.push_back(e);
    }
    if (!out.empty()) {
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
  mutable std::mutex mutex_;
  std::vector<Edge> edges_;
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
  KeyingState state;
  RecordingKeyOutput key{timer};
  SendTagHooks tagHooks;
  KeyingHooks hooks;
  std::unique_ptr<TransmitText> text;
  std::unique_ptr<KeyingEngine> engine;

  KeyingRig() {
    txSlider.setRange(0, 31);
    txSlider.setPosition(15);
    receivePane.insert("RX> ");
    state.captureRunning = true;
  }
  ~KeyingRig() { engine.reset(); }

  // Builds the text and the engine with the hooks set so far, clears the pane and starts.
  void start() {
    text = std::make_unique<TransmitText>(
        state, receive,
        TransmitControls{transmitPane, hisCall, hisName, hisQth, hisRst, myRst, greeting, txSlider,
                         txLabel, autoCq},
        clock, tagHooks);
    engine = std::make_unique<KeyingEngine>(
        state, KeyingPlatform{timer, ui, transmitPane, receivePane, messageBox}, key, receive,
        tables, *text, hooks);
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

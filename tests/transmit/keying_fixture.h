// The keying engine on virtual time. KeyingRig is the whole station on memory controls, keying
// COM1 (key on RTS, PTT on DTR) of the memory serial ports: every line change is recorded with
// its virtual millisecond, so tests read the timing the radio would get.
//
// EngineRig is the engine alone, with a recording key output, a UI dispatcher that can be held
// up and a recording of the engine's calls to the receiver. The station's key line writes to a
// port that never blocks and its dispatcher never waits, and what the station's receive chain
// does with the engine's calls cannot be counted from outside: the tests that hold the timer's
// thread inside a line write or a UI request, or count those calls, need this small fixture.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ansi_encoder.h"
#include "platform/code_page.h"
#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/memory/no_window_messages.h"
#include "platform/posix/posix_file_store.h"
#include "platform/shell.h"
#include "platform/virtual/virtual_timer.h"
#include "receive/morse_table.h"
#include "receive/receive_shared.h"
#include "station/memory/memory_station.h"
#include "station/station.h"
#include "transmit/key_output.h"
#include "transmit/keying_engine.h"
#include "transmit/transmit_text.h"

namespace sparkwheel::testing {

struct Edge {
  long long ms;
  std::string what;  // "KEY down", "KEY up", "PTT on", "PTT off"
  friend bool operator==(const Edge&, const Edge&) = default;
};

// The edges that change a line, times relative to the first of them when fromFirst: an
// engine keys "up" at the end of every character although the key is already up.
inline std::vector<Edge> lineChanges(const std::vector<Edge>& edges, bool fromFirst) {
  std::vector<Edge> out;
  bool key = false, ptt = false;
  for (const Edge& e : edges) {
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
  // Edges that change a line, times relative to the first of them (or to the timer's start).
  std::vector<Edge> changes(bool fromFirst = true) const { return lineChanges(edges(), fromFirst); }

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

struct EngineRig {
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

  EngineRig() {
    txSlider.setRange(0, 31);
    txSlider.setPosition(15);
    receivePane.insert("RX> ");
    state.captureRunning = true;
  }
  ~EngineRig() { engine.reset(); }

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

// The line changes of the key port: RTS keys, DTR is PTT.
class PortEdges {
 public:
  PortEdges(const platform::memory::MemorySerialPorts& ports, std::string port)
      : ports_(ports), port_(std::move(port)) {}
  // Every line operation, as the engine called them.
  std::vector<Edge> edges() const {
    std::vector<Edge> out;
    for (const auto& e : ports_.lineEvents()) {
      if (e.port != port_) continue;
      const bool key = e.line == platform::memory::SerialLine::Rts;
      out.push_back({e.ms, key ? (e.on ? "KEY down" : "KEY up") : (e.on ? "PTT on" : "PTT off")});
    }
    return out;
  }
  // Edges that change a line, times relative to the first of them (or to the timer's start).
  std::vector<Edge> changes(bool fromFirst = true) const { return lineChanges(edges(), fromFirst); }

 private:
  const platform::memory::MemorySerialPorts& ports_;
  std::string port_;
};

// The station with no window and no logging program, prepared, keying COM1 on virtual time as
// if sound capture ran.
struct KeyingRig : memory::MemoryStationPlatform {
  KeyingRig() {
    station->prepare();
    station->keyLine().chooseKeyPort("COM1");
    ports.clearEvents();
    state.captureRunning = true;  // nothing is keyed before the receiver runs
  }
  ~KeyingRig() { station->shutDown(); }

  // Clears the pane and starts the keying timer again, with the keying state set so far.
  void start() {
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

  platform::memory::NoWindowMessages bus;
  platform::posix::PosixFileStore files;
  platform::AsciiCodePage codePage;
  platform::AsciiAnsiEncoder encoder;
  memory::MemoryStationControls c;
  memory::WindowlessConsole console;
  std::unique_ptr<Station> station =
      std::make_unique<Station>(c.controls(), services(bus, files, codePage, encoder), console);

  // The parts the tests reach, by their old names.
  KeyingState& state = station->keyingState();
  ReceiveShared& receive = station->receiveShared();
  ReceivePaneWriter& paneWriter = station->receivePaneWriter();
  TransmitText* text = &station->transmitText();
  KeyingEngine* engine = &station->keyingEngine();
  PortEdges key{ports, "COM1"};
  platform::memory::MemoryRichTextPane& transmitPane = c.transmitPane;
  platform::memory::MemoryRichTextPane& receivePane = c.receivePane;
  platform::memory::MemoryTextEdit& hisCall = c.hisCall;
  platform::memory::MemoryTextEdit& hisName = c.hisName;
  platform::memory::MemoryTextEdit& hisQth = c.hisQth;
  platform::memory::MemoryComboBox& hisRst = c.reportSent;
  platform::memory::MemoryComboBox& myRst = c.reportReceived;
  platform::memory::MemoryComboBox& greeting = c.greeting;
  platform::memory::MemoryTrackBar& txSlider = c.transmitSpeedSlider;
  platform::memory::MemoryLabel& txLabel = c.transmitSpeedLabel;
  platform::memory::MemoryButton& autoCq = c.autoCq;
  platform::memory::MemoryMessageBox& messageBox = c.messageBox;
};

}  // namespace sparkwheel::testing

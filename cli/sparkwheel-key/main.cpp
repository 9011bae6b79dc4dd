// sparkwheel-key: keys a text through the station's keying engine, exactly as the console
// would send it from its transmit pane, into a serial port's line, the USB keyer, a sidetone
// recording or a trace of the line changes. Recordings and traces run on virtual time and
// finish at once; a port or keyer runs on the real timer.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/keyed_tone.h"
#include "common/null_services.h"
#include "key_options.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_dynamic_library.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/system_clock.h"
#include "platform/virtual/virtual_timer.h"
#include "receive/morse_table.h"
#include "settings/settings_document.h"
#include "settings/settings_slots.h"
#include "transmit/key_line.h"
#include "transmit/keying_engine.h"
#include "transmit/keying_options.h"
#include "transmit/transmit_text.h"

namespace {

using namespace sparkwheel;
// The key line stores the port it opened; nothing here is saved.
using cli::NoSettings;

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Virtual time allowed for one text: far more than any macro takes at the slowest speed.
constexpr long long kVirtualLimitMs = 24LL * 3600 * 1000;

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) {
  gInterrupted = 1;
}

int fail(const std::string& message) {
  std::cerr << "sparkwheel-key: " << message << "\n";
  return kFailed;
}

// Message boxes of the key line become lines on stderr.
class CliMessageBox final : public platform::MessageBox {
 public:
  platform::MessageResult show(std::string_view text, std::string_view, platform::MessageIcon,
                               platform::MessageButtons) override {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(text);
    return platform::MessageResult::Ok;
  }
  void beep() override {}
  std::string all() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& m : messages_) out += (out.empty() ? "" : "; ") + m;
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

// A device path given on the command line: the key line knows only COM names, so it is
// handed one, and this opener opens the device instead.
class DeviceOpener final : public platform::SerialPortOpener {
 public:
  explicit DeviceOpener(std::string device) : device_(std::move(device)) {}
  std::unique_ptr<platform::SerialPort> open(std::string_view, std::string& error) override {
    return inner_.open(device_, error);
  }

 private:
  platform::posix::PosixSerialPortOpener inner_;
  std::string device_;
};

struct LineChange {
  double ms;
  bool key;  // key line, else PTT
  bool on;
};

// Records every line change with its time and passes the operation on to the real line,
// remembering whether the line ever refused one (the engine keys on regardless).
class CliKeyOutput final : public KeyOutput {
 public:
  CliKeyOutput(std::function<double()> nowMs, KeyLine* line)
      : nowMs_(std::move(nowMs)), line_(line) {}
  void keyDown() override { change(true, true, &KeyOutput::keyDown); }
  void keyUp() override { change(true, false, &KeyOutput::keyUp); }
  void pttAssert() override { change(false, true, &KeyOutput::pttAssert); }
  void pttRelease() override { change(false, false, &KeyOutput::pttRelease); }
  std::vector<LineChange> changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  bool keyIsDown() const {
    std::lock_guard lock(mutex_);
    return key_;
  }
  bool lineRefused() const { return refused_.load(); }

 private:
  void change(bool key, bool on, void (KeyOutput::*op)()) {
    if (line_) {
      (line_->*op)();
      if (!line_->lastLineOk()) refused_.store(true);
    }
    std::lock_guard lock(mutex_);
    bool& state = key ? key_ : ptt_;
    if (state == on) return;  // an "up" at the end of a character whose key is already up
    state = on;
    changes_.push_back({nowMs_(), key, on});
  }
  std::function<double()> nowMs_;
  KeyLine* line_;
  std::atomic<bool> refused_{false};
  mutable std::mutex mutex_;
  std::vector<LineChange> changes_;
  bool key_ = false, ptt_ = false;
};

void printTrace(const std::vector<LineChange>& changes, std::size_t& printed) {
  for (; printed < changes.size(); ++printed) {
    const LineChange& c = changes[printed];
    std::printf("%.3f %s\n", c.ms,
                c.key ? (c.on ? "KEY down" : "KEY up") : (c.on ? "PTT on" : "PTT off"));
  }
  std::fflush(stdout);
}

int run(const cli::KeyOptions& o) {
  OwnData own;
  std::string text = o.text;
  ElementWeights weights;
  int pttLeadMs = 0;
  int speed = SpeedScale::kDefaultStep;

  if (o.settings) {
    platform::posix::IconvCodePage codePage;
    CSparkwheelDoc doc(codePage);
    const LoadResult loaded = doc.load(*o.settings);
    if (loaded.status == LoadStatus::EmptyFile) return fail(*o.settings + ": the file is empty");
    if (!loaded.opened() || loaded.status == LoadStatus::MarkerRejected) {
      std::string why = loaded.message;
      for (char& c : why) c = c == '\n' ? ' ' : c;
      return fail(*o.settings + ": " + (why.empty() ? "not a settings file" : why));
    }
    own.myCall = doc.slotText(slot::MyCall);
    own.myName = doc.slotText(slot::MyName);
    own.myQth = doc.slotText(slot::MyQth);
    own.others = doc.slotText(slot::Others);
    if (const std::string options = doc.slotText(slot::OptionFlags); !options.empty()) {
      own.optionString = options;
      weights = weightsFromOptions(options);
      pttLeadMs = pttLeadFromOptions(options, pttLeadMs);
    }
    if (const std::string s = doc.slotText(slot::TxSpeed); !s.empty()) {
      // As the console applies it: anything but 0..31 becomes 15.
      char* end = nullptr;
      const long v = std::strtol(s.c_str(), &end, 10);
      speed = (*end == '\0' && v >= 0 && v <= 31) ? static_cast<int>(v) : SpeedScale::kDefaultStep;
    }
    if (o.macro) {
      text = doc.slotText(slot::MacroText1 + *o.macro - 1);
      if (text.empty()) return fail("macro " + std::to_string(*o.macro) + " is empty");
    }
  }
  if (o.speed) speed = *o.speed;
  if (o.weights) weights = *o.weights;
  if (o.pttLeadMs) pttLeadMs = *o.pttLeadMs;

  // The key line, when a port or the keyer is asked for.
  CliMessageBox messages;
  NoSettings noSettings;
  platform::memory::MemoryLabel portLabel{"COM1 RTS"};
  std::unique_ptr<platform::SerialPortOpener> opener;
  platform::posix::PosixDynamicLibraryLoader libraries;
  std::unique_ptr<KeyLine> keyLine;
  if (o.port || o.keyer) {
    const bool device = o.port && platform::posix::PortMap::comNumber(*o.port) == 0;
    if (device) {
      opener = std::make_unique<DeviceOpener>(*o.port);
    } else {
      opener = std::make_unique<platform::posix::PosixSerialPortOpener>();
    }
    keyLine = std::make_unique<KeyLine>(*opener, libraries, messages, noSettings, portLabel);
    std::string port = o.keyer ? std::string(kKyrolPort) : device ? "COM1" : *o.port;
    for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    keyLine->setCurrentPort(port);
    keyLine->setKeyLine(o.line);
    keyLine->setPttControl(PttControl::SerialLine);
    if (!keyLine->openKeyPort()) {
      const std::string detail = keyLine->lastOpenError();
      if (device) return fail("can't open " + *o.port + (detail.empty() ? "" : ": " + detail));
      return fail(messages.all() + (detail.empty() ? "" : " (" + detail + ")"));
    }
  }

  const bool realtime = o.realtime || keyLine != nullptr;
  std::unique_ptr<platform::PeriodicTimer> timer;
  platform::virtualtime::VirtualTimer* virtualTimer = nullptr;
  const std::int64_t startNs = platform::posix::monotonicNowNs();
  std::function<double()> nowMs;
  if (realtime) {
    timer = std::make_unique<platform::posix::PosixPeriodicTimer>();
    nowMs = [startNs] { return (platform::posix::monotonicNowNs() - startNs) / 1e6; };
  } else {
    auto v = std::make_unique<platform::virtualtime::VirtualTimer>();
    virtualTimer = v.get();
    nowMs = [virtualTimer] { return static_cast<double>(virtualTimer->nowMs()); };
    timer = std::move(v);
  }

  // The console's controls, in memory.
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane transmitPane, receivePane;
  platform::memory::MemoryTextEdit hisCall, hisName, hisQth;
  platform::memory::MemoryComboBox hisRst, myRst, greeting;
  platform::memory::MemoryTrackBar slider;
  platform::memory::MemoryLabel speedLabel;
  platform::memory::MemoryButton autoCq;
  platform::posix::SystemClock clock;
  hisRst.setText("599");
  myRst.setText("599");
  greeting.setText("AUTO");
  slider.setRange(0, 31);
  slider.setPosition(speed);

  MorseTables tables;
  ReceiveShared receive;
  KeyingState state;
  state.captureRunning = true;  // there is no receiver to wait for
  state.pttLeadMs = pttLeadMs;
  setWeights(state, weights);
  CliKeyOutput key(nowMs, keyLine.get());
  TransmitText transmitText(state, receive,
                            TransmitControls{transmitPane, hisCall, hisName, hisQth, hisRst, myRst,
                                             greeting, slider, speedLabel, autoCq},
                            clock);
  transmitText.setOwnData(own);
  transmitText.transmitSpeedUpdate();
  transmitText.clearTransmitPane();
  transmitText.queueForSending(text);

  auto engine = std::make_unique<KeyingEngine>(
      state, KeyingPlatform{*timer, ui, transmitPane, receivePane, messages}, key, receive, tables,
      transmitText);
  const auto finished = [&] {
    return engine->idle() && state.sendPosition.load() >= transmitPane.length();
  };
  std::size_t printed = 0;
  bool completed = true;
  engine->start();
  if (realtime) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!finished() && !gInterrupted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (o.trace) printTrace(key.changes(), printed);
    }
    completed = !gInterrupted;
  } else {
    completed = virtualTimer->runUntil(finished, kVirtualLimitMs);
  }
  engine.reset();  // stops the timer and waits for a tick in progress
  // Never leave the transmitter keyed: an interrupted run drops key and PTT (and the trace
  // and the recording show it).
  key.keyUp();
  key.pttRelease();
  if (keyLine) keyLine->close();
  const std::vector<LineChange> changes = key.changes();
  if (o.trace) printTrace(changes, printed);

  if (o.wav) {
    std::vector<cli::KeyEdge> edges;
    for (const LineChange& c : changes) {
      if (c.key) edges.push_back({c.ms, c.on});
    }
    if (!edges.empty() && edges.back().down) edges.push_back({changes.back().ms, false});
    cli::ToneShape shape;
    shape.toneHz = o.toneHz;
    const std::string error =
        cli::writeWav(*o.wav, cli::renderKeyedTone(edges, shape), shape.sampleRate);
    if (!error.empty()) return fail(error);
  }
  if (!completed) return fail(gInterrupted ? "interrupted" : "the text did not finish");
  if (key.lineRefused())
    return fail("the port refused to set its key or PTT line; the radio was not keyed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::parseKeyOptions(args);
  if (parsed.options.help) {
    std::cout << cli::keyUsage();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "sparkwheel-key: " << parsed.error << "\n" << cli::keyUsage();
    return kUsage;
  }
  return run(parsed.options);
}

// sparkwheel-key: keys a text through a whole station, exactly as the console
// would send it from its transmit pane, into a serial port's line, the USB
// keyer, a sidetone recording or a trace of the line changes.
// Recordings and traces run on virtual time and finish at once; a port or keyer
// runs on the real timer.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/keyed_tone.h"
#include "common/null_services.h"
#include "key_options.h"
#include "line_log_port.h"
#include "platform/ansi_encoder.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/no_window_messages.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_dynamic_library.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/system_clock.h"
#include "platform/text_numbers.h"
#include "platform/virtual/virtual_timer.h"
#include "settings/settings_document.h"
#include "settings/settings_slots.h"
#include "station/memory/memory_station.h"
#include "station/station.h"
#include "transmit/key_line.h"
#include "transmit/keying_options.h"

namespace {

using namespace sparkwheel;

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Virtual time allowed for one text: far more than any macro takes at the
// slowest speed.
constexpr long long kVirtualLimitMs = 24LL * 3600 * 1000;

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) {
  gInterrupted = 1;
}

int fail(const std::string& message) {
  std::cerr << "sparkwheel-key: " << message << "\n";
  return kFailed;
}

// A device path given on the command line: the key line knows only COM names,
// so it is handed one, and this opener opens the device instead.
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

// The port of a run that keys no radio (a trace or a recording): its lines go nowhere.
class NoLineOpener final : public platform::SerialPortOpener {
 public:
  std::unique_ptr<platform::SerialPort> open(std::string_view, std::string&) override {
    struct NoLines final : platform::SerialPort {
      bool setRts(bool) override { return true; }
      bool setDtr(bool) override { return true; }
      void close() override {}
    };
    return std::make_unique<NoLines>();
  }
};

struct LineChange {
  double ms;
  bool key;  // key line, else PTT
  bool on;
};

// Every line operation the station's key line makes, with its time: the trace and the
// recording are made of the changes. The first operation the line refuses stops the run: a
// keyer that was unplugged or a port that went away would otherwise be keyed on, and traced,
// for the rest of the text. From then on only key up and PTT off still go to the line.
class LineRecorder {
 public:
  explicit LineRecorder(std::function<double()> nowMs) : nowMs_(std::move(nowMs)) {}
  // From the port's first operation after it opened: clearing the lines at open is no change.
  void arm() { armed_.store(true); }
  // Whether the operation may go to the line (not an "on" after a refusal).
  bool allowed(bool on) const { return !(on && refused_.load()); }
  // An operation that went to the line, and whether the line took it.
  void operation(bool key, bool on, bool ok) {
    if (!armed_.load()) return;
    const double ms = nowMs_();
    if (!ok) {
      refuse(std::string(key ? (on ? "KEY down" : "KEY up") : (on ? "PTT on" : "PTT off")), ms);
      return;  // the trace shows what reached the radio
    }
    std::lock_guard lock(mutex_);
    if (on) raisedEver_ = true;
    bool& state = key ? key_ : ptt_;
    if (state == on) return;  // an "up" at the end of a character whose key is already up
    state = on;
    changes_.push_back({ms, key, on});
  }
  // The changes since the last call, each handed out once, so that a long text keeps no
  // record of them all.
  std::vector<LineChange> takeChanges() {
    std::lock_guard lock(mutex_);
    return std::exchange(changes_, {});
  }
  // The line refused an operation (or refused to clear its lines when it was opened).
  bool lineRefused() const { return refused_.load(); }
  void refusedAtOpen() { refuse("clearing the lines at open", 0.0); }
  // What was refused and when, e.g. "KEY down at 114.021 ms".
  std::string refusal() const {
    std::lock_guard lock(mutex_);
    return refusal_;
  }
  // A key down or PTT on reached the line.
  bool raisedEver() const {
    std::lock_guard lock(mutex_);
    return raisedEver_;
  }

 private:
  void refuse(const std::string& what, double ms) {
    std::lock_guard lock(mutex_);
    if (refused_.exchange(true)) return;
    char at[64];
    std::snprintf(at, sizeof at, " at %.3f ms", ms);
    refusal_ = what + at;
  }
  std::function<double()> nowMs_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> refused_{false};
  mutable std::mutex mutex_;
  std::vector<LineChange> changes_;
  std::string refusal_;
  bool key_ = false, ptt_ = false, raisedEver_ = false;
};

// The serial port under the key line, seen by the recorder: the key line's line (RTS or DTR)
// keys, the other one is PTT.
class RecordingOpener final : public platform::SerialPortOpener {
 public:
  RecordingOpener(platform::SerialPortOpener& inner, LineRecorder& recorder, bool keyOnDtr)
      : inner_(inner), recorder_(recorder), keyOnDtr_(keyOnDtr) {}
  std::unique_ptr<platform::SerialPort> open(std::string_view name, std::string& error) override {
    auto port = inner_.open(name, error);
    if (!port) return nullptr;
    return std::make_unique<Port>(std::move(port), recorder_, keyOnDtr_);
  }

 private:
  class Port final : public platform::SerialPort {
   public:
    Port(std::unique_ptr<platform::SerialPort> inner, LineRecorder& recorder, bool keyOnDtr)
        : inner_(std::move(inner)), recorder_(recorder), keyOnDtr_(keyOnDtr) {}
    bool setRts(bool on) override { return set(&platform::SerialPort::setRts, !keyOnDtr_, on); }
    bool setDtr(bool on) override { return set(&platform::SerialPort::setDtr, keyOnDtr_, on); }
    void close() override { inner_->close(); }

   private:
    bool set(bool (platform::SerialPort::*line)(bool), bool key, bool on) {
      if (!recorder_.allowed(on)) return false;
      const bool ok = ((*inner_).*line)(on);
      recorder_.operation(key, on, ok);
      return ok;
    }
    std::unique_ptr<platform::SerialPort> inner_;
    LineRecorder& recorder_;
    bool keyOnDtr_;
  };
  platform::SerialPortOpener& inner_;
  LineRecorder& recorder_;
  bool keyOnDtr_;
};

// The USB keyer's reports, seen by the recorder: kyrolink's write export is handed out as a
// function that records each key report and passes it on. One keyer per run, so the real
// export and the recorder are kept in plain globals the function can reach.
constexpr std::int32_t kKeyDownReport = 0xFE;
KyrolinkWriteDataFn gKyrolinkWriteData = nullptr;
LineRecorder* gKeyerRecorder = nullptr;

std::int32_t recordingWriteData(std::int32_t id, std::int32_t port, std::int32_t value) {
  const bool down = value == kKeyDownReport;
  if (!gKeyerRecorder->allowed(down)) return -1;
  const std::int32_t result = gKyrolinkWriteData(id, port, value);
  gKeyerRecorder->operation(true, down, result >= 0);
  return result;
}

class RecordingLibraries final : public platform::DynamicLibraryLoader {
 public:
  RecordingLibraries(platform::DynamicLibraryLoader& inner, LineRecorder& recorder)
      : inner_(inner) {
    gKeyerRecorder = &recorder;
  }
  std::unique_ptr<platform::DynamicLibrary> load(std::string_view name,
                                                 std::string& error) override {
    auto library = inner_.load(name, error);
    if (!library) return nullptr;
    return std::make_unique<Library>(std::move(library));
  }

 private:
  class Library final : public platform::DynamicLibrary {
   public:
    explicit Library(std::unique_ptr<platform::DynamicLibrary> inner) : inner_(std::move(inner)) {}
    platform::SymbolAddress symbol(const std::string& name) override {
      const platform::SymbolAddress address = inner_->symbol(name);
      if (name != "kyrolinkWriteData" || address == nullptr) return address;
      gKyrolinkWriteData = reinterpret_cast<KyrolinkWriteDataFn>(address);
      return reinterpret_cast<platform::SymbolAddress>(&recordingWriteData);
    }

   private:
    std::unique_ptr<platform::DynamicLibrary> inner_;
  };
  platform::DynamicLibraryLoader& inner_;
};

std::string messagesOf(const platform::memory::MemoryMessageBox& box) {
  std::string out;
  for (const auto& m : box.shown()) out += (out.empty() ? "" : "; ") + m.text;
  return out;
}

// The signals that end a program unless it catches them, short of the faults of the program
// itself: the terminal closing (SIGHUP), Ctrl-C, Ctrl-\, kill, timers and the like. While a
// real line is keyed they are blocked in every thread and taken by the main loop, so that
// however the run is ended, key and PTT come down before the program goes.
class TerminatingSignals {
 public:
  TerminatingSignals() {
    sigemptyset(&set_);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ})
      sigaddset(&set_, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set_, s);
  }
  // Call before any thread starts: threads inherit the mask. A closed standard output then
  // fails its write (an end of the output) instead of killing the program.
  void block() {
    std::signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // Waits up to `ms` for one of them; its number, or 0.
  int wait(int ms) {
    const timespec timeout{0, ms * 1000000L};
    const int s = sigtimedwait(&set_, nullptr, &timeout);
    return s > 0 ? s : 0;
  }
  static std::string name(int s) {
    if (s >= SIGRTMIN && s <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(s - SIGRTMIN);
    const char* abbrev = sigabbrev_np(s);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(s);
  }

 private:
  sigset_t set_;
};

// The trace and the sidetone recording, fed with the line changes while the
// text is keyed: the trace is printed and the recording written as they come,
// so that memory stays the same for a text of any length. A write that fails (a
// full disk, `>/dev/full`) is remembered and ends the run with a message; a
// recording that is not finished is removed.
class ChangeOutputs {
 public:
  ChangeOutputs(const cli::KeyOptions& o, bool live)
      : trace_(o.trace),
        live_(live),
        wavPath_(o.wav),
        shape_(toneShape(o)),
        renderer_(shape_, [this](const float* samples, std::size_t count) {
          return wav_.write(samples, count);
        }) {}

  // Creates the recording before anything is keyed: "" or why it cannot be
  // written.
  std::string open() { return wavPath_ ? wav_.create(*wavPath_, shape_.sampleRate) : ""; }

  void take(const std::vector<LineChange>& changes) {
    for (const LineChange& c : changes) {
      errno = 0;
      if (trace_ && traceError_ == 0 &&
          std::printf("%.3f %s\n", c.ms,
                      c.key ? (c.on ? "KEY down" : "KEY up") : (c.on ? "PTT on" : "PTT off")) < 0)
        traceError_ = errnoOr(EIO);
      if (wavPath_ && c.key) {
        renderer_.edge({c.ms, c.on});
        keyDown_ = c.on;
      }
      lastMs_ = c.ms;
    }
    // Live, each change shows as it happens; on virtual time the stream's
    // buffer is enough.
    if (trace_ && traceError_ == 0 && ((live_ && !changes.empty()) || std::ferror(stdout)))
      flushTrace();
  }

  // True once a write failed: keying on would only lose more.
  bool failed() const { return traceError_ != 0 || !wav_.error().empty(); }

  // Flushes the trace, and completes the recording when the text was keyed to
  // its end or removes it. "" or what was lost.
  std::string finish(bool completed) {
    std::string error;
    if (trace_) {
      if (traceError_ == 0) flushTrace();
      if (traceError_ != 0)
        error = std::string("cannot write the trace: ") + std::strerror(traceError_);
    }
    if (wavPath_) {
      if (keyDown_) renderer_.edge({lastMs_, false});
      renderer_.finish(kTailMs);
      if (!completed && wav_.error().empty()) {
        wav_.discard();
        std::cerr << "sparkwheel-key: " << *wavPath_
                  << " was removed: it holds only part of the text\n";
      } else if (const std::string wavError = wav_.finish(); !wavError.empty()) {
        error += (error.empty() ? "" : "; ") + wavError + " (the recording was removed)";
      }
    }
    return error;
  }

 private:
  static constexpr double kTailMs = 200.0;  // silence after the last edge
  static cli::ToneShape toneShape(const cli::KeyOptions& o) {
    cli::ToneShape shape;
    shape.toneHz = o.toneHz;
    return shape;
  }
  static int errnoOr(int fallback) { return errno != 0 ? errno : fallback; }
  void flushTrace() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) traceError_ = errnoOr(EIO);
  }

  bool trace_, live_;
  int traceError_ = 0;
  std::optional<std::string> wavPath_;
  cli::ToneShape shape_;
  cli::WavStreamWriter wav_;
  cli::KeyedToneRenderer renderer_;
  bool keyDown_ = false;
  double lastMs_ = 0;
};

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
    if (const OptionString options(doc.slotText(slot::OptionFlags)); !options.empty()) {
      own.optionString = options;
      weights = weightsFromOptions(options);
      pttLeadMs = pttLeadFromOptions(options, pttLeadMs);
    }
    if (const std::string s = doc.slotText(slot::TxSpeed); !s.empty()) {
      // As the console applies it: anything but 0..31 becomes 15.
      const auto v = platform::parseDecimal(s);
      speed = v && *v >= 0 && *v < SpeedScale::kSteps ? *v : SpeedScale::kDefaultStep;
    }
    if (o.macro) {
      text = doc.slotText(slot::MacroText1 + *o.macro - 1);
      if (text.empty()) return fail("macro " + std::to_string(*o.macro) + " is empty");
    }
  }
  if (o.speed) speed = *o.speed;
  if (o.weights) weights = *o.weights;
  if (o.pttLeadMs) pttLeadMs = *o.pttLeadMs;

  // The trace and the recording; the recording's file is made before anything
  // is keyed.
  ChangeOutputs outputs(o, o.realtime || o.port || o.keyer);
  if (const std::string error = outputs.open(); !error.empty()) return fail(error);

  // A real line is never left keyed by a signal: from here on they wait for the main loop.
  TerminatingSignals signals;
  if (o.realtime || o.port || o.keyer) signals.block();

  const bool realtime = o.realtime || o.port || o.keyer;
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

  // The port the key line opens: a device, a COM name, the line-log file, or nothing when no
  // radio is keyed; every line operation passes the recorder on its way.
  LineRecorder recorder(nowMs);
  const bool device = o.port && platform::posix::PortMap::comNumber(*o.port) == 0;
  std::unique_ptr<platform::SerialPortOpener> opener;
  if (const char* log = std::getenv(cli::kLineLogVariable); o.port && log && *log) {
    opener = std::make_unique<cli::LineLogPortOpener>(log);
  } else if (device) {
    opener = std::make_unique<DeviceOpener>(*o.port);
  } else if (o.port) {
    opener = std::make_unique<platform::posix::PosixSerialPortOpener>();
  } else {
    opener = std::make_unique<NoLineOpener>();
  }
  RecordingOpener ports(*opener, recorder, o.line == "DTR");
  platform::posix::PosixDynamicLibraryLoader kyrolink;
  RecordingLibraries libraries(kyrolink, recorder);

  // The station, on memory controls with no window and nobody to talk to.
  platform::memory::MemoryUiDispatcher ui;
  platform::posix::SystemClock clock;
  platform::memory::MemoryAudioCapture audio;
  cli::NoShell shell;
  platform::memory::NoWindowMessages bus;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::AsciiAnsiEncoder encoder;
  memory::ManualLinkTimer linkTimer;
  memory::MemoryStationControls c;
  memory::WindowlessConsole console;
  Station station(c.controls(),
                  StationServices{ui, *timer, clock, audio, ports, libraries, shell, bus, files,
                                  codePage, encoder, linkTimer},
                  console);

  KeyLine& keyLine = station.keyLine();
  std::string port = o.keyer ? std::string(kKyrolPort) : device || !o.port ? "COM1" : *o.port;
  for (char& ch : port) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  keyLine.setCurrentPort(port);
  keyLine.setKeyLine(o.line);
  keyLine.setPttControl(PttControl::SerialLine);
  if (!keyLine.openKeyPort()) {
    const std::string detail = keyLine.lastOpenError();
    if (device) return fail("can't open " + *o.port + (detail.empty() ? "" : ": " + detail));
    return fail(messagesOf(c.messageBox) + (detail.empty() ? "" : " (" + detail + ")"));
  }
  // A port that cannot even clear its lines is not keyed at all.
  if (!keyLine.lastLineOk()) recorder.refusedAtOpen();
  recorder.arm();

  c.reportSent.setText("599");
  c.reportReceived.setText("599");
  c.greeting.setText("AUTO");
  c.transmitSpeedSlider.setRange(0, 31);
  KeyingState& state = station.keyingState();
  state.captureRunning = true;  // there is no receiver to wait for
  state.pttLeadMs = pttLeadMs;
  setWeights(state, weights);
  TransmitText& transmitText = station.transmitText();
  transmitText.setOwnData(own);
  transmitText.setTransmitSpeed(speed);
  transmitText.clearTransmitPane();
  transmitText.queueForSending(text);

  KeyingEngine& engine = station.keyingEngine();
  const auto& transmitPane = c.transmitPane;
  const auto finished = [&] {
    return engine.idle() && state.sendPosition.load() >= transmitPane.length();
  };
  bool completed = true;
  int caught = 0;  // the signal that ended a run on the real timer
  engine.start();
  if (realtime) {
    // Keyed until the text is done, a signal comes, the line refuses an operation or the
    // trace cannot be written any more (a closed pipe is the end of the output).
    const auto stopped = [&] { return caught != 0 || recorder.lineRefused() || outputs.failed(); };
    while (!finished() && !stopped()) {
      caught = signals.wait(10);
      outputs.take(recorder.takeChanges());
    }
    completed = finished() && !stopped();
  } else {
    // Rendering a long text takes a while: an interrupt stops it, and so does a
    // failed write.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, onSignal);
    // A trace read by a pipe that closes, and a recording past the file size
    // limit, end in a failed write that is told, not in a killed program that
    // leaves half a file.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    virtualTimer->runUntil(
        [&] {
          outputs.take(recorder.takeChanges());
          return finished() || gInterrupted || outputs.failed();
        },
        kVirtualLimitMs);
    completed = finished() && !gInterrupted;
  }
  // Never leave the transmitter keyed: an interrupted run drops key and PTT (and the trace and
  // the recording show it). The timer is cancelled first; the port is taken from under a tick
  // still in progress before key and PTT are dropped, so no later edge reaches it.
  station.shutDown();
  const bool dropped = !keyLine.mayStillBeKeyed();
  outputs.take(recorder.takeChanges());
  // Whatever ended the run, the operator hears what became of the radio.
  const std::string radio =
      !dropped ? std::string(o.keyer ? KeyLine::kKeyerMayBeKeyed : KeyLine::kPortMayBeKeyed)
      : recorder.raisedEver() ? "key and PTT are up"
                              : "the radio was not keyed";
  const bool keysARadio = o.port || o.keyer;
  if (const std::string lost = outputs.finish(completed); !lost.empty())
    return fail(lost + (keysARadio ? "; " + radio : ""));
  if (caught != 0) return fail("stopped by " + TerminatingSignals::name(caught) + "; " + radio);
  if (recorder.lineRefused()) {
    const std::string who =
        o.keyer ? "the keyer refused a report" : "the port refused to set its key or PTT line";
    return fail(who + " (" + recorder.refusal() + "); stopped keying; " + radio);
  }
  if (!completed) return fail(gInterrupted ? "interrupted" : "the text did not finish");
  if (!dropped) return fail(radio);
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

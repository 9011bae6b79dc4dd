#include "key_rig.h"

#include <pthread.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/plain_messages.h"
#include "line_log_port.h"
#include "platform/posix/port_map.h"
#include "transmit/key_line.h"

namespace sparkwheel::cli {

void LineRecorder::reset() {
  armed_.store(false);
  std::lock_guard lock(mutex_);
  refused_.store(false);
  refusal_.clear();
  key_ = ptt_ = false;
}

void LineRecorder::operation(bool key, bool on, bool ok) {
  if (!armed_.load()) return;
  const double ms = nowMs_();
  if (!ok) {
    refuse(std::string(key ? (on ? "KEY down" : "KEY up") : (on ? "PTT on" : "PTT off")), ms);
    return;  // the trace shows what reached the radio
  }
  {
    std::lock_guard lock(mutex_);
    if (on) raisedEver_ = true;
    bool& state = key ? key_ : ptt_;
    if (state == on) return;  // an "up" at the end of a character whose key is already up
    state = on;
    changes_.push_back({ms, key, on});
  }
  if (key && keyListener_) keyListener_(on);
}

std::vector<LineChange> LineRecorder::takeChanges() {
  std::lock_guard lock(mutex_);
  return std::exchange(changes_, {});
}

std::string LineRecorder::refusal() const {
  std::lock_guard lock(mutex_);
  return refusal_;
}

bool LineRecorder::raisedEver() const {
  std::lock_guard lock(mutex_);
  return raisedEver_;
}

void LineRecorder::refuse(const std::string& what, double ms) {
  std::lock_guard lock(mutex_);
  if (refused_.exchange(true)) return;
  char at[64];
  std::snprintf(at, sizeof at, " at %.3f ms", ms);
  refusal_ = what + at;
}

TerminatingSignals::TerminatingSignals() {
  sigemptyset(&set_);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ})
    sigaddset(&set_, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set_, s);
}

void TerminatingSignals::block() {
  std::signal(SIGPIPE, SIG_IGN);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
}

int TerminatingSignals::wait(int ms) {
  const timespec timeout{0, ms * 1000000L};
  const int s = sigtimedwait(&set_, nullptr, &timeout);
  return s > 0 ? s : 0;
}

std::string TerminatingSignals::name(int s) {
  if (s >= SIGRTMIN && s <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(s - SIGRTMIN);
  const char* abbrev = sigabbrev_np(s);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(s);
}

namespace {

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

// The port of a run that keys no radio (a trace or a sidetone): its lines go nowhere.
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

// The serial port under the key line, seen by the recorder: the key line's line (RTS or DTR)
// keys, the other one is PTT.
// The opener underneath is the rig's current one, and the key line its current target's.
class RecordingOpener final : public platform::SerialPortOpener {
 public:
  RecordingOpener(const std::unique_ptr<platform::SerialPortOpener>& inner, LineRecorder& recorder,
                  const KeyTarget& target)
      : inner_(inner), recorder_(recorder), target_(target) {}
  std::unique_ptr<platform::SerialPort> open(std::string_view name, std::string& error) override {
    auto port = inner_->open(name, error);
    if (!port) return nullptr;
    return std::make_unique<Port>(std::move(port), recorder_, target_.line == "DTR");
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
  const std::unique_ptr<platform::SerialPortOpener>& inner_;
  LineRecorder& recorder_;
  const KeyTarget& target_;
};

// The USB keyer's reports, seen by the recorder: kyrolink's write export is handed out as a
// function that records each key report and passes it on. One keyer per process, so the real
// export and the recorder are kept in plain globals the function can reach.
constexpr std::int32_t kKeyDownReport = 0xFE;
std::atomic<KyrolinkWriteDataFn> gKyrolinkWriteData{nullptr};
std::atomic<LineRecorder*> gKeyerRecorder{nullptr};

std::int32_t recordingWriteData(std::int32_t id, std::int32_t port, std::int32_t value) {
  const bool down = value == kKeyDownReport;
  LineRecorder* recorder = gKeyerRecorder.load();
  if (!recorder->allowed(down)) return -1;
  const std::int32_t result = gKyrolinkWriteData.load()(id, port, value);
  recorder->operation(true, down, result >= 0);
  return result;
}

class RecordingLibraries final : public platform::DynamicLibraryLoader {
 public:
  RecordingLibraries(platform::DynamicLibraryLoader& inner, LineRecorder& recorder)
      : inner_(inner) {
    gKeyerRecorder.store(&recorder);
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
      gKyrolinkWriteData.store(reinterpret_cast<KyrolinkWriteDataFn>(address));
      return reinterpret_cast<platform::SymbolAddress>(&recordingWriteData);
    }

   private:
    std::unique_ptr<platform::DynamicLibrary> inner_;
  };
  platform::DynamicLibraryLoader& inner_;
};

// The message boxes shown since the first `from` ones, in one line, in a terminal's words.
std::string messagesOf(const platform::memory::MemoryMessageBox& box, std::size_t from) {
  std::string out;
  const auto shown = box.shown();
  for (std::size_t i = from; i < shown.size(); ++i)
    out += (out.empty() ? "" : "; ") + cli::plainMessage(shown[i].text);
  return out;
}

}  // namespace

KeyRig::KeyRig(platform::PeriodicTimer& timer, LineRecorder& recorder, const KeyTarget& target)
    : target_(target), recorder_(recorder) {
  makeOpener();
  ports_ = std::make_unique<RecordingOpener>(opener_, recorder_, target_);
  libraries_ = std::make_unique<RecordingLibraries>(kyrolink_, recorder_);
  station_ = std::make_unique<Station>(
      c_.controls(),
      StationServices{ui_, timer, clock_, audio_, *ports_, *libraries_, shell_, bus_, files_,
                      codePage_, encoder_, linkTimer_},
      console_);
}

void KeyRig::makeOpener() {
  const auto& port = target_.port;
  device_ = port && platform::posix::PortMap::comNumber(*port) == 0;
  if (const char* log = std::getenv(kLineLogVariable); port && log && *log) {
    opener_ = std::make_unique<LineLogPortOpener>(log);
  } else if (device_) {
    opener_ = std::make_unique<DeviceOpener>(*port);
  } else if (port) {
    opener_ = std::make_unique<platform::posix::PosixSerialPortOpener>();
  } else {
    opener_ = std::make_unique<NoLineOpener>();
  }
}

std::string KeyRig::retarget(const KeyTarget& target) {
  station_->keyLine().close();
  target_ = target;
  makeOpener();
  return open();
}

KeyRig::~KeyRig() {
  station_->shutDown();
}

std::string KeyRig::open() {
  KeyLine& keyLine = station_->keyLine();
  std::string port = target_.keyer              ? std::string(kKyrolPort)
                     : device_ || !target_.port ? "COM1"
                                                : *target_.port;
  for (char& ch : port) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  recorder_.reset();
  keyLine.setCurrentPort(port);
  keyLine.setKeyLine(target_.line);
  keyLine.setPttControl(PttControl::SerialLine);
  const std::size_t shownBefore = c_.messageBox.shown().size();
  if (!keyLine.openKeyPort()) {
    const std::string detail = keyLine.lastOpenError();
    if (device_) return "can't open " + *target_.port + (detail.empty() ? "" : ": " + detail);
    return messagesOf(c_.messageBox, shownBefore) + (detail.empty() ? "" : " (" + detail + ")");
  }
  // A port that cannot even clear its lines is not keyed at all. (The USB keyer is not
  // written to when it opens.)
  if (!target_.keyer && !keyLine.lastLineOk()) recorder_.refusedAtOpen();
  recorder_.arm();

  c_.reportSent.setText("599");
  c_.reportReceived.setText("599");
  c_.greeting.setText("AUTO");
  c_.transmitSpeedSlider.setRange(0, 31);
  station_->keyingState().captureRunning = true;  // there is no receiver to wait for
  // Nobody reads the receive pane: the echo of what is sent would only grow.
  station_->keyingState().monitorEcho = false;
  return {};
}

std::string KeyRig::radioState() {
  if (station_->keyLine().mayStillBeKeyed())
    return std::string(target_.keyer ? KeyLine::kKeyerMayBeKeyed : KeyLine::kPortMayBeKeyed);
  return recorder_.raisedEver() ? "key and PTT are up" : "the radio was not keyed";
}

}  // namespace sparkwheel::cli

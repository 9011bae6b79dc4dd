// What sparkwheel-key and sparkwheel-keyd both key through: a whole station on memory
// controls with no window and nobody to talk to, whose key line opens a serial port (a COM
// name or a device path), the line-log file of the tests, the USB keyer through kyrolink, or
// no line at all; every operation on the line passes a recorder on its way, which gives the
// trace, the sidetone and the first refusal of the line.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/null_services.h"
#include "platform/ansi_encoder.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/no_window_messages.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_dynamic_library.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/system_clock.h"
#include "station/memory/memory_station.h"
#include "station/station.h"

namespace sparkwheel::cli {

struct LineChange {
  double ms;
  bool key;  // key line, else PTT
  bool on;
};

// Every line operation the station's key line makes, with its time. The first operation the
// line refuses stops the keying: a keyer that was unplugged or a port that went away would
// otherwise be keyed on, and traced, for the rest of the text. From then on only key up and
// PTT off still go to the line, until reset().
class LineRecorder {
 public:
  explicit LineRecorder(std::function<double()> nowMs) : nowMs_(std::move(nowMs)) {}
  // Told of each change of the key line as it reaches the line (on the keying thread), for a
  // live sidetone. Set before the port opens.
  void onKeyChange(std::function<void(bool down)> listener) { keyListener_ = std::move(listener); }
  // From the port's first operation after it opened: clearing the lines at open is no change.
  void arm() { armed_.store(true); }
  // Forgets a refusal and stops recording until arm(): for a port opened again.
  void reset();
  // Whether the operation may go to the line (not an "on" after a refusal).
  bool allowed(bool on) const { return !(on && refused_.load()); }
  // An operation that went to the line, and whether the line took it.
  void operation(bool key, bool on, bool ok);
  // The changes since the last call, each handed out once, so that a long text keeps no
  // record of them all.
  std::vector<LineChange> takeChanges();
  // The line refused an operation (or refused to clear its lines when it was opened).
  bool lineRefused() const { return refused_.load(); }
  void refusedAtOpen() { refuse("clearing the lines at open", 0.0); }
  // What was refused and when, e.g. "KEY down at 114.021 ms".
  std::string refusal() const;
  // A key down or PTT on reached the line.
  bool raisedEver() const;

 private:
  void refuse(const std::string& what, double ms);
  std::function<double()> nowMs_;
  std::function<void(bool)> keyListener_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> refused_{false};
  mutable std::mutex mutex_;
  std::vector<LineChange> changes_;
  std::string refusal_;
  bool key_ = false, ptt_ = false, raisedEver_ = false;
};

// The signals that end a program unless it catches them, short of the faults of the program
// itself: the terminal closing (SIGHUP), Ctrl-C, Ctrl-\, kill, timers and the like. While a
// real line is keyed they are blocked in every thread and taken by the main loop, so that
// however the run is ended, key and PTT come down before the program goes.
class TerminatingSignals {
 public:
  TerminatingSignals();
  // Call before any thread starts: threads inherit the mask. A closed standard output then
  // fails its write (an end of the output) instead of killing the program.
  void block();
  // Waits up to `ms` for one of them; its number, or 0.
  int wait(int ms);
  const sigset_t& set() const { return set_; }
  static std::string name(int s);

 private:
  sigset_t set_;
};

// Where the key line goes.
struct KeyTarget {
  std::optional<std::string> port;  // a COM name or a device path; none: no line
  std::string line = "RTS";         // the line that keys; the other one is PTT
  bool keyer = false;               // the USB keyer through kyrolink
};

// The station on memory controls, keying what the target names.
class KeyRig {
 public:
  KeyRig(platform::PeriodicTimer& timer, LineRecorder& recorder, const KeyTarget& target);
  ~KeyRig();
  KeyRig(const KeyRig&) = delete;
  KeyRig& operator=(const KeyRig&) = delete;

  // Opens the port or the keyer, key and PTT up: "" or why it cannot be keyed. The station's
  // keying state is then set as a console sets it (capture running, no receiver to wait for).
  // Again after a refusal, it opens the same port anew.
  std::string open();
  // Drops key and PTT, closes what is open and opens the new target: "" or why not (nothing
  // is open then). While nothing is keyed.
  std::string retarget(const KeyTarget& target);
  Station& station() { return *station_; }
  // The station's UI dispatcher: the pane is read and written through it, beside the keying
  // timer's own requests.
  platform::UiDispatcher& ui() { return ui_; }
  memory::MemoryStationControls& controls() { return c_; }
  const KeyTarget& target() const { return target_; }
  // The key line may still hold key or PTT after shut-down: what the operator is told.
  std::string radioState();

 private:
  void makeOpener();

  KeyTarget target_;
  LineRecorder& recorder_;
  bool device_ = false;
  std::unique_ptr<platform::SerialPortOpener> opener_;
  std::unique_ptr<platform::SerialPortOpener> ports_;
  platform::posix::PosixDynamicLibraryLoader kyrolink_;
  std::unique_ptr<platform::DynamicLibraryLoader> libraries_;
  platform::memory::MemoryUiDispatcher ui_;
  platform::posix::SystemClock clock_;
  platform::memory::MemoryAudioCapture audio_;
  NoShell shell_;
  platform::memory::NoWindowMessages bus_;
  platform::posix::PosixFileStore files_;
  platform::posix::IconvCodePage codePage_;
  platform::AsciiAnsiEncoder encoder_;
  memory::ManualLinkTimer linkTimer_;
  memory::MemoryStationControls c_;
  memory::WindowlessConsole console_;
  std::unique_ptr<Station> station_;
};

}  // namespace sparkwheel::cli

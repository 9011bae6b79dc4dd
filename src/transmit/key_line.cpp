/*
 * Drives key and PTT over the RTS and DTR lines of a serial port, or the key alone over a USB
 * keyer whose library is loaded at run time; PTT can go through HamLog instead. Opening a port
 * first closes the old one, and closing takes the port out of the shared state before dropping its
 * lines. The records of raised lines let a release find the right line even after the operator
 * swaps RTS and DTR. lineMutex_ guards the open port and those records, choiceMutex_ the chosen
 * names and the error text.
 */
#include "transmit/key_line.h"

#include <utility>

#include "settings/settings_slots.h"

namespace sparkwheel {

namespace {

constexpr std::int32_t kKyrolinkKeyDown = 0xFE;  // bit 0 low: key closed
constexpr std::int32_t kKyrolinkKeyUp = 0xFF;
constexpr std::int32_t kKyrolinkKeyPort = 0;

// 1 ... 15 for exactly "COM1" ... "COM15", the names the menu and the settings use.
int comNumber(std::string_view port) {
  // Zero means not a COM name. "COM05" fails here on its leading zero and "COM123" on its length,
  // while "COM16" parses to 16 and fails the last test.
  if (!port.starts_with("COM") || port.size() < 4 || port.size() > 5 || port[3] == '0') return 0;
  int n = 0;
  for (char c : port.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= 15 ? n : 0;
}

// The device a port name opens: COM10 ... COM15 only by their long form.
std::string deviceName(const std::string& port) {
  return comNumber(port) >= 10 ? "\\\\.\\" + port : port;
}

}  // namespace

struct KeyLine::Usb {
  std::unique_ptr<platform::DynamicLibrary> library;  // freed after the connection closes
  KyrolinkOpenFn open = nullptr;
  KyrolinkCloseFn close = nullptr;
  KyrolinkWriteDataFn writeData = nullptr;
  // Negative means no connection; the library's write and close functions are called only with an
  // id of 0 or more.
  std::int32_t id = -1;
};

KeyLine::KeyLine(platform::SerialPortOpener& serialPorts, platform::DynamicLibraryLoader& libraries,
                 platform::MessageBox& messageBox, SettingsStore& settings,
                 platform::Label& portLabel, std::string libraryName)
    : serialPorts_(serialPorts),
      libraries_(libraries),
      messageBox_(messageBox),
      settings_(settings),
      portLabel_(portLabel),
      libraryName_(std::move(libraryName)) {}

// Closes the port only. HamLog is told nothing here, so a PTT it holds must be released through
// close() or pttRelease() beforehand.
KeyLine::~KeyLine() {
  closePort();
}

void KeyLine::setCurrentPort(std::string_view port) {
  std::lock_guard lock(choiceMutex_);
  currentPort_ = port;
}

std::string KeyLine::currentPort() const {
  std::lock_guard lock(choiceMutex_);
  return currentPort_;
}

std::string KeyLine::lastOpenError() const {
  std::lock_guard lock(choiceMutex_);
  return lastOpenError_;
}

bool KeyLine::serialOpen() const {
  std::lock_guard lock(lineMutex_);
  return serial_ != nullptr;
}

bool KeyLine::usbOpen() const {
  std::lock_guard lock(lineMutex_);
  return usb_ != nullptr;
}

// Any text but "DTR" selects RTS. PTT takes the other line, so a change here swaps both roles at
// once.
void KeyLine::setKeyLine(std::string_view line) {
  keyOnDtr_.store(line == "DTR");
}

std::string KeyLine::keyLine() const {
  return keyOnDtr_.load() ? "DTR" : "RTS";
}

bool KeyLine::keyLineChosen() const {
  std::lock_guard lock(choiceMutex_);
  return keyLineChosen_;
}

void KeyLine::setPttControl(PttControl control) {
  pttControl_.store(control);
}

PttControl KeyLine::pttControl() const {
  return pttControl_.load();
}

// Both callbacks are replaced as one immutable object, so a thread that has already copied the
// pointer goes on using a matching pair. Two empty callbacks store a null pointer.
void KeyLine::setHamLogPtt(HamLogPtt hamLogPtt, HamLogFound found) {
  auto shared =
      hamLogPtt || found
          ? std::make_shared<const HamLogSide>(HamLogSide{std::move(hamLogPtt), std::move(found)})
          : nullptr;
  std::lock_guard lock(lineMutex_);
  hamLogPtt_ = std::move(shared);
}

bool KeyLine::pttAssertSent() const {
  return pttAssertSent_.load();
}

bool KeyLine::lastLineOk() const {
  return lastLineOk_.load();
}

bool KeyLine::mayStillBeKeyed() const {
  return mayBeKeyed_.load();
}

// Without a way to ask whether HamLog is there, the outcome of the last PTT assert stands in for
// the answer.
bool KeyLine::pttThroughMissingHamLog() const {
  if (pttControl_.load() != PttControl::HamLog) return false;
  const auto hamLog = hamLogPtt();
  if (!hamLog || !hamLog->send) return true;
  return hamLog->found ? !hamLog->found() : !pttAssertSent_.load();
}

// --- opening and closing ------------------------------------------------------------------

bool KeyLine::usbKeyUp(Usb& usb, bool keep) {
  // The open connection is tried first and stays open on success, whatever keep says; keep matters
  // only for a connection opened further down.
  if (usb.id >= 0 && usb.writeData(usb.id, kKyrolinkKeyPort, kKyrolinkKeyUp) >= 0) return true;
  // A broken id refuses every report until it is closed, and kyrolink opens no keyer that an
  // id still holds: close it, then key up through a connection of its own.
  if (usb.id >= 0) usb.close(usb.id);
  usb.id = usb.open(0);
  if (usb.id < 0) return false;
  const bool up = usb.writeData(usb.id, kKyrolinkKeyPort, kKyrolinkKeyUp) >= 0;
  // A fresh connection that refuses key up is closed even when keep is set, so the caller must
  // look at usb.id again.
  if (!up || !keep) {
    usb.close(usb.id);
    usb.id = -1;
  }
  return up;
}

// Returns false only if something may have been up and a drop was refused. With mayBeUp false, a
// refusal does not count.
bool KeyLine::releasePort(std::unique_ptr<platform::SerialPort> serial, std::unique_ptr<Usb> usb,
                          bool mayBeUp) {
  // A transmitter left keyed or on the air when its port goes away stays that way: drop key
  // and PTT first.
  bool dropped = true;
  if (serial) {
    // Either line may hold key or PTT, so both get the second try. The results go into separate
    // variables so that a refusal on RTS cannot skip DTR.
    const bool rts = dropLine(*serial, Raised::Rts, mayBeUp);
    const bool dtr = dropLine(*serial, Raised::Dtr, mayBeUp);
    dropped = rts && dtr;
    serial->close();
  }
  if (usb) {
    // Even without a connection, a key that may be down gets one more attempt, because usbKeyUp
    // opens a new one.
    if (usb->id >= 0 || mayBeUp) {
      dropped = usbKeyUp(*usb, true);
      if (usb->id >= 0) usb->close(usb->id);
    }
    usb->library.reset();
  }
  return dropped || !mayBeUp;
}

// Empties the shared state under the lock so that releasePort can work without it; a key or PTT
// call arriving meanwhile finds no port and returns. The records are read before they are cleared,
// since they decide how hard the drop is tried.
bool KeyLine::takePort(std::unique_ptr<platform::SerialPort>& serial, std::unique_ptr<Usb>& usb) {
  std::lock_guard lock(lineMutex_);
  const bool mayBeUp = keyRaised_ != Raised::None || pttRaised_ != Raised::None || usbKeyMayBeDown_;
  serial = std::move(serial_);
  usb = std::move(usb_);
  keyRaised_ = pttRaised_ = Raised::None;
  usbKeyMayBeDown_ = false;
  return mayBeUp;
}

bool KeyLine::closePort() {
  std::unique_ptr<platform::SerialPort> serial;
  std::unique_ptr<Usb> usb;
  const bool mayBeUp = takePort(serial, usb);
  const bool dropped = releasePort(std::move(serial), std::move(usb), mayBeUp);
  // After a refused drop this stays true although the port is gone, so the caller can still warn
  // the operator.
  mayBeKeyed_.store(!dropped);
  return dropped;
}

// The old port goes first because Windows does not open a COM port that is already held. It stays
// closed even when the new name is rejected or fails to open.
bool KeyLine::openKeyPort() {
  closePort();

  const std::string port = currentPort();
  if (comNumber(port) != 0) return openSerial(port);
  if (port == kKyrolPort) return openUsb();
  std::lock_guard lock(choiceMutex_);
  lastOpenError_ = port.empty() ? "no key port chosen" : "\"" + port + "\" is not a key port";
  return false;
}

bool KeyLine::openSerial(const std::string& port) {
  std::string error;
  auto serial = serialPorts_.open(deviceName(port), error);
  if (!serial) {
    {
      // The lock ends before the message box, which may stay open until it is answered, while
      // other threads may need the chosen port or the error text.
      std::lock_guard lock(choiceMutex_);
      lastOpenError_ = error;
    }
    messageBox_.show("Can't open " + port + ".");
    return false;
  }
  // Key up and PTT off before anything else happens on the port.
  const bool rtsOk = serial->setRts(false);
  const bool dtrOk = serial->setDtr(false);
  // A refused drop does not fail the open; it shows only in lastLineOk().
  lastLineOk_.store(rtsOk && dtrOk);
  {
    std::lock_guard lock(choiceMutex_);
    lastOpenError_.clear();
  }
  // Shared last: until here no key or PTT call can reach the port, so none can come before the two
  // drops above.
  std::lock_guard lock(lineMutex_);
  serial_ = std::move(serial);
  return true;
}

bool KeyLine::openUsb() {
  auto usb = std::make_unique<Usb>();
  std::string error;
  usb->library = libraries_.load(libraryName_, error);
  if (usb->library) {
    usb->open = reinterpret_cast<KyrolinkOpenFn>(usb->library->symbol("kyrolinkOpen"));
    usb->close = reinterpret_cast<KyrolinkCloseFn>(usb->library->symbol("kyrolinkClose"));
    usb->writeData =
        reinterpret_cast<KyrolinkWriteDataFn>(usb->library->symbol("kyrolinkWriteData"));
    std::string missing;
    if (usb->open == nullptr) missing += " kyrolinkOpen";
    if (usb->close == nullptr) missing += " kyrolinkClose";
    if (usb->writeData == nullptr) missing += " kyrolinkWriteData";
    // An incomplete library is never called into: it may not be the library we think it is.
    if (!missing.empty())
      error = libraryName_ + " lacks" + missing;
    else
      usb->id = usb->open(0);
    if (missing.empty() && usb->id < 0) error = "kyrolinkOpen found no USB keyer";
  }
  // The id is still negative whether the library did not load, lacks a function or found no keyer,
  // so one test covers all three and error tells them apart.
  if (usb->id < 0) {
    usb->library.reset();
    {
      std::lock_guard lock(choiceMutex_);
      lastOpenError_ = error;
    }
    messageBox_.show(kKyrolinkNotFound);
    return false;
  }
  {
    std::lock_guard lock(choiceMutex_);
    lastOpenError_.clear();
  }
  std::lock_guard lock(lineMutex_);
  usb_ = std::move(usb);
  return true;
}

bool KeyLine::close() {
  const bool dropped = closePort();
  // The exchange reads and clears the flag in one step, so the release goes out only if HamLog was
  // holding PTT. The port is closed before this, so the key does not wait for HamLog.
  if (hamLogPttOn_.exchange(false)) {
    if (const auto hamLog = hamLogPtt(); hamLog && hamLog->send) hamLog->send(false);
  }
  return dropped;
}

// --- the operator's choice ------------------------------------------------------------------

bool KeyLine::isKeyPortName(std::string_view port) {
  return port == kKyrolPort || comNumber(port) != 0;
}

bool KeyLine::chooseKeyLine(std::string_view name) {
  if (name != "RTS" && name != "DTR") return false;
  const std::string line(name);
  setKeyLine(line);
  portLabel_.setText(currentPort() + " " + line);
  settings_.StoreSetting(slot::KeyLine, line);
  // Locked only now, because currentPort() above takes the same mutex.
  std::lock_guard lock(choiceMutex_);
  keyLineChosen_ = true;
  return true;
}

// The result says whether the name is a key port, not whether it opened. A COM port that fails to
// open remains the current choice with label and settings untouched; a failed USB keyer clears
// both choice and label. The settings keep a port only once it has opened.
bool KeyLine::chooseKeyPort(std::string_view name) {
  if (!isKeyPortName(name)) return false;
  const std::string port(name);
  setCurrentPort(port);
  const bool opened = openKeyPort();
  if (port == kKyrolPort) {
    if (opened) {
      portLabel_.setText("KYROLINK");
      settings_.StoreSetting(slot::KeyPort, port);
    } else {
      portLabel_.setText("");
      setCurrentPort("");
    }
  } else if (opened) {
    portLabel_.setText(port + "  " + keyLine());
    settings_.StoreSetting(slot::KeyPort, port);
  }
  return true;
}

// The name check keeps an empty name from matching a cleared choice.
bool KeyLine::portChecked(std::string_view port) const {
  return isKeyPortName(port) && port == currentPort();
}

bool KeyLine::keyLineChecked(std::string_view line) const {
  if (line == "RTS") return !keyOnDtr_.load();
  if (line == "DTR") return keyOnDtr_.load();
  return false;
}

// --- the line operations ------------------------------------------------------------------

bool KeyLine::setLine(platform::SerialPort& port, Raised line, bool on) {
  return line == Raised::Dtr ? port.setDtr(on) : port.setRts(on);
}

bool KeyLine::dropLine(platform::SerialPort& port, Raised line, bool raised) {
  if (setLine(port, line, false)) return true;
  // A line that went up must come down: a refusal gets one more try.
  return raised && setLine(port, line, false);
}

// Call with lineMutex_ held, after changing any of the three records; the atomic copy lets
// mayStillBeKeyed() answer without the lock.
void KeyLine::updateMayBeKeyed() {
  mayBeKeyed_.store(keyRaised_ != Raised::None || pttRaised_ != Raised::None || usbKeyMayBeDown_);
}

void KeyLine::setKeyLevel(bool down) {
  std::lock_guard lock(lineMutex_);
  if (usb_) {
    Usb& usb = *usb_;
    const bool ok = usb.id >= 0 && usb.writeData(usb.id, kKyrolinkKeyPort,
                                                 down ? kKyrolinkKeyDown : kKyrolinkKeyUp) >= 0;
    if (ok) {
      usbKeyMayBeDown_ = down;
    } else if (usb.id >= 0) {
      // A refused report leaves the key in doubt, and a refused key up leaves it down: key up
      // by every path left, and key on through the fresh connection when one answers.
      usbKeyMayBeDown_ = !usbKeyUp(usb, true);
    }
    // Tells whether the requested report was accepted, so it is false even when the recovery above
    // got the key up.
    lastLineOk_.store(ok);
    updateMayBeKeyed();
    return;
  }
  if (!serial_) return;
  const Raised key = keyOnDtr_.load() ? Raised::Dtr : Raised::Rts;
  bool ok = true;
  if (down) {
    ok = setLine(*serial_, key, true);
    if (ok) keyRaised_ = key;
  } else {
    ok = dropLine(*serial_, key, keyRaised_ == key);
    // Example: the key goes down on RTS, then the operator picks DTR. Key up drops DTR, finds the
    // record still naming RTS, and drops that as well.
    if (keyRaised_ == key) {
      if (ok) keyRaised_ = Raised::None;
    } else if (keyRaised_ != Raised::None && keyRaised_ != pttRaised_) {
      // The key went down on the other line before the key line was changed: lift it too,
      // unless PTT now holds that line.
      const bool lifted = dropLine(*serial_, keyRaised_, true);
      if (lifted) keyRaised_ = Raised::None;
      ok = lifted && ok;
    } else {
      // Either nothing was up or PTT has since taken the same line. Only the key's claim is
      // cleared then, and the line waits for the PTT release.
      keyRaised_ = Raised::None;
    }
  }
  lastLineOk_.store(ok);
  updateMayBeKeyed();
}

void KeyLine::setPttLevel(bool on) {
  std::lock_guard lock(lineMutex_);
  // PTT has no path through the USB keyer here: without a serial port nothing changes, not even
  // lastLineOk_.
  if (!serial_) return;
  const Raised ptt = keyOnDtr_.load() ? Raised::Rts : Raised::Dtr;
  bool ok = true;
  if (on) {
    ok = setLine(*serial_, ptt, true);
    if (ok) pttRaised_ = ptt;
  } else {
    ok = dropLine(*serial_, ptt, pttRaised_ == ptt);
    // Mirrors the key's release: PTT raised on DTR while RTS was the key line is still found and
    // dropped after the operator picks DTR.
    if (pttRaised_ == ptt) {
      if (ok) pttRaised_ = Raised::None;
    } else if (pttRaised_ != Raised::None && pttRaised_ != keyRaised_) {
      const bool lifted = dropLine(*serial_, pttRaised_, true);
      if (lifted) pttRaised_ = Raised::None;
      ok = lifted && ok;
    } else {
      pttRaised_ = Raised::None;
    }
  }
  lastLineOk_.store(ok);
  updateMayBeKeyed();
}

// Unlike setPttLevel(false), this leaves the port alone unless PTT is recorded as up on it.
void KeyLine::dropRaisedPtt() {
  std::lock_guard lock(lineMutex_);
  if (!serial_ || pttRaised_ == Raised::None) return;
  // If the key holds the same line, only PTT's claim goes and the line falls at key up. A refused
  // drop keeps the record, so mayStillBeKeyed() stays true.
  if (pttRaised_ != keyRaised_) {
    const bool ok = dropLine(*serial_, pttRaised_, true);
    lastLineOk_.store(ok);
    if (!ok) return;
  }
  pttRaised_ = Raised::None;
  updateMayBeKeyed();
}

// Hands out a shared copy so the callbacks can run after the lock is released. Callers must not
// hold lineMutex_.
std::shared_ptr<const KeyLine::HamLogSide> KeyLine::hamLogPtt() const {
  std::lock_guard lock(lineMutex_);
  return hamLogPtt_;
}

void KeyLine::keyDown() {
  setKeyLevel(true);
}

void KeyLine::keyUp() {
  setKeyLevel(false);
}

void KeyLine::pttAssert() {
  if (pttControl_.load() == PttControl::HamLog) {
    // Called outside the line lock: the message to HamLog waits for its answer.
    const auto hamLog = hamLogPtt();
    // False when no send callback is set or the message failed; the serial line is not raised in
    // its place.
    const bool sent = hamLog && hamLog->send && hamLog->send(true);
    pttAssertSent_.store(sent);
    if (sent) hamLogPttOn_.store(true);
    return;
  }
  // Records that PTT was requested, not that the line went up; lastLineOk() tells that.
  pttAssertSent_.store(true);
  setPttLevel(true);
}

void KeyLine::pttRelease() {
  const bool throughHamLog = pttControl_.load() == PttControl::HamLog;
  bool toldHamLog = false;
  // HamLog holds PTT while it has not been told otherwise, whatever the control says now.
  if (throughHamLog || hamLogPttOn_.load()) {
    const auto hamLog = hamLogPtt();
    toldHamLog = hamLog && hamLog->send && hamLog->send(false);
    // A failed message leaves the flag set, so the next pttRelease() tells HamLog again.
    if (toldHamLog) hamLogPttOn_.store(false);
  }
  // If HamLog was in charge but could not be told, the serial PTT line is dropped anyway. The same
  // happens when the control was switched to serial during a HamLog transmission: HamLog is told
  // first, then the line goes down.
  if (throughHamLog && toldHamLog)
    dropRaisedPtt();  // PTT may have gone up on the serial line before HamLog took over
  else
    setPttLevel(false);
}

}  // namespace sparkwheel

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

KeyLine::~KeyLine() {
  std::unique_ptr<platform::SerialPort> serial;
  std::unique_ptr<Usb> usb;
  takePort(serial, usb);
  releasePort(std::move(serial), std::move(usb));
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

void KeyLine::setHamLogPtt(HamLogPtt hamLogPtt) {
  auto shared = hamLogPtt ? std::make_shared<const HamLogPtt>(std::move(hamLogPtt)) : nullptr;
  std::lock_guard lock(lineMutex_);
  hamLogPtt_ = std::move(shared);
}

bool KeyLine::pttAssertSent() const {
  return pttAssertSent_.load();
}

bool KeyLine::lastLineOk() const {
  return lastLineOk_.load();
}

// --- opening and closing ------------------------------------------------------------------

void KeyLine::releasePort(std::unique_ptr<platform::SerialPort> serial, std::unique_ptr<Usb> usb) {
  // A transmitter left keyed or on the air when its port goes away stays that way: drop key
  // and PTT first.
  if (serial) {
    serial->setRts(false);
    serial->setDtr(false);
    serial->close();
  }
  if (usb) {
    if (usb->id >= 0) {
      usb->writeData(usb->id, kKyrolinkKeyPort, kKyrolinkKeyUp);
      usb->close(usb->id);
    }
    usb->library.reset();
  }
}

void KeyLine::takePort(std::unique_ptr<platform::SerialPort>& serial, std::unique_ptr<Usb>& usb) {
  std::lock_guard lock(lineMutex_);
  serial = std::move(serial_);
  usb = std::move(usb_);
  keyRaised_ = pttRaised_ = Raised::None;
}

bool KeyLine::openKeyPort() {
  std::unique_ptr<platform::SerialPort> oldSerial;
  std::unique_ptr<Usb> oldUsb;
  takePort(oldSerial, oldUsb);
  releasePort(std::move(oldSerial), std::move(oldUsb));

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
      std::lock_guard lock(choiceMutex_);
      lastOpenError_ = error;
    }
    messageBox_.show("Can't open " + port + ".");
    return false;
  }
  // Key up and PTT off before anything else happens on the port.
  const bool rtsOk = serial->setRts(false);
  const bool dtrOk = serial->setDtr(false);
  lastLineOk_.store(rtsOk && dtrOk);
  {
    std::lock_guard lock(choiceMutex_);
    lastOpenError_.clear();
  }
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

void KeyLine::close() {
  std::unique_ptr<platform::SerialPort> serial;
  std::unique_ptr<Usb> usb;
  takePort(serial, usb);
  releasePort(std::move(serial), std::move(usb));
  if (hamLogPttOn_.exchange(false)) {
    if (const auto hamLog = hamLogPtt()) (*hamLog)(false);
  }
}

// --- menu commands --------------------------------------------------------------------------

std::string KeyLine::portOfCommand(int commandId) {
  if (commandId >= menu::kCom1 && commandId <= menu::kCom8)
    return "COM" + std::to_string(commandId - menu::kCom1 + 1);
  if (commandId >= menu::kCom9 && commandId <= menu::kCom15)
    return "COM" + std::to_string(commandId - menu::kCom9 + 9);
  if (commandId == menu::kKyrolink) return std::string(kKyrolPort);
  return {};
}

bool KeyLine::onMenuCommand(int commandId) {
  if (commandId == menu::kKeyLineRts || commandId == menu::kKeyLineDtr) {
    const std::string line = commandId == menu::kKeyLineRts ? "RTS" : "DTR";
    setKeyLine(line);
    portLabel_.setText(currentPort() + " " + line);
    settings_.StoreSetting(slot::KeyLine, line);
    std::lock_guard lock(choiceMutex_);
    keyLineChosen_ = true;
    return true;
  }
  const std::string port = portOfCommand(commandId);
  if (port.empty()) return false;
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

bool KeyLine::menuChecked(int commandId) const {
  if (commandId == menu::kKeyLineRts) return !keyOnDtr_.load();
  if (commandId == menu::kKeyLineDtr) return keyOnDtr_.load();
  const std::string port = portOfCommand(commandId);
  return !port.empty() && port == currentPort();
}

// --- the line operations ------------------------------------------------------------------

bool KeyLine::setLine(platform::SerialPort& port, Raised line, bool on) {
  return line == Raised::Dtr ? port.setDtr(on) : port.setRts(on);
}

void KeyLine::setKeyLevel(bool down) {
  std::lock_guard lock(lineMutex_);
  if (usb_) {
    lastLineOk_.store(
        usb_->writeData(usb_->id, kKyrolinkKeyPort, down ? kKyrolinkKeyDown : kKyrolinkKeyUp) >= 0);
    return;
  }
  if (!serial_) return;
  const Raised key = keyOnDtr_.load() ? Raised::Dtr : Raised::Rts;
  bool ok = setLine(*serial_, key, down);
  if (down) {
    keyRaised_ = key;
  } else {
    // The key went down on the other line before the key line was changed: lift it too,
    // unless PTT now holds that line.
    if (keyRaised_ != Raised::None && keyRaised_ != key && keyRaised_ != pttRaised_)
      ok = setLine(*serial_, keyRaised_, false) && ok;
    keyRaised_ = Raised::None;
  }
  lastLineOk_.store(ok);
}

void KeyLine::setPttLevel(bool on) {
  std::lock_guard lock(lineMutex_);
  if (!serial_) return;
  const Raised ptt = keyOnDtr_.load() ? Raised::Rts : Raised::Dtr;
  bool ok = setLine(*serial_, ptt, on);
  if (on) {
    pttRaised_ = ptt;
  } else {
    if (pttRaised_ != Raised::None && pttRaised_ != ptt && pttRaised_ != keyRaised_)
      ok = setLine(*serial_, pttRaised_, false) && ok;
    pttRaised_ = Raised::None;
  }
  lastLineOk_.store(ok);
}

void KeyLine::dropRaisedPtt() {
  std::lock_guard lock(lineMutex_);
  if (!serial_ || pttRaised_ == Raised::None) return;
  if (pttRaised_ != keyRaised_) lastLineOk_.store(setLine(*serial_, pttRaised_, false));
  pttRaised_ = Raised::None;
}

std::shared_ptr<const HamLogPtt> KeyLine::hamLogPtt() const {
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
    const bool sent = hamLog && (*hamLog)(true);
    pttAssertSent_.store(sent);
    if (sent) hamLogPttOn_.store(true);
    return;
  }
  pttAssertSent_.store(true);
  setPttLevel(true);
}

void KeyLine::pttRelease() {
  const bool throughHamLog = pttControl_.load() == PttControl::HamLog;
  bool toldHamLog = false;
  // HamLog holds PTT while it has not been told otherwise, whatever the control says now.
  if (throughHamLog || hamLogPttOn_.load()) {
    const auto hamLog = hamLogPtt();
    toldHamLog = hamLog && (*hamLog)(false);
    if (toldHamLog) hamLogPttOn_.store(false);
  }
  if (throughHamLog && toldHamLog)
    dropRaisedPtt();  // PTT may have gone up on the serial line before HamLog took over
  else
    setPttLevel(false);
}

}  // namespace sparkwheel

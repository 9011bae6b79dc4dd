// The physical key: which port keys the transmitter (a serial port's RTS or DTR line, or the
// USB keyer through the kyrolink library), PTT on the serial port's other line or through
// HamLog, and the operator's choice of them (the "Comm" and "Key Ctrl" menus).
//
// Threads: keyDown/keyUp/pttAssert/pttRelease run on the keying timer's thread (and on the
// UI thread for manual keying) while the UI thread may open another port; a small lock
// around the open port makes that safe. Opening a port, the operator's choices and close()
// run on the UI thread (the message boxes are shown there, never while the lock is held).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/dynamic_library.h"
#include "platform/serial_port.h"
#include "settings/settings_store.h"
#include "transmit/key_output.h"

namespace sparkwheel {

// Who switches PTT: the serial port's line that does not key, or HamLog (option dialog).
enum class PttControl { SerialLine, HamLog };

// Switches PTT through HamLog (its PTT-on and PTT-off commands). Returns false when nothing
// was sent. The console wires it to the HamLog link.
using HamLogPtt = std::function<bool(bool on)>;
// Whether the HamLog link's last probe found HamLog: only then can PTT go up through it.
using HamLogFound = std::function<bool()>;

// The port name of the USB keyer as the settings and the menu know it.
inline constexpr std::string_view kKyrolPort = "KYROL";

// The exports of kyrolink the program binds.
using KyrolinkOpenFn = std::int32_t (*)(std::int32_t);
using KyrolinkCloseFn = std::int32_t (*)(std::int32_t);
using KyrolinkWriteDataFn = std::int32_t (*)(std::int32_t id, std::int32_t port,
                                             std::int32_t value);

class KeyLine final : public KeyOutput {
 public:
  inline static constexpr std::string_view kKyrolinkNotFound = "KYROLINKが見つかりませんでした。";
  // What the operator is told when a drop of key or PTT did not go through.
  inline static constexpr std::string_view kKeyerMayBeKeyed =
      "the keyer stopped answering and may still be keyed";
  inline static constexpr std::string_view kPortMayBeKeyed =
      "the port refused to drop its key or PTT line and the radio may still be keyed";

  // portLabel is the console's port label; the library name is the one the loader is asked
  // for when the USB keyer is opened.
  KeyLine(platform::SerialPortOpener& serialPorts, platform::DynamicLibraryLoader& libraries,
          platform::MessageBox& messageBox, SettingsStore& settings, platform::Label& portLabel,
          std::string libraryName = "kyrolink");
  ~KeyLine() override;  // close()
  KeyLine(const KeyLine&) = delete;
  KeyLine& operator=(const KeyLine&) = delete;

  // --- the port -----------------------------------------------------------------------
  // "COM1" ... "COM15", "KYROL" or "" (what start-up applies from settings slot 37).
  void setCurrentPort(std::string_view port);
  std::string currentPort() const;
  // Opens the current port, dropping key and PTT on and closing whatever was open first.
  // Shows "Can't open COMn." or the kyrolink message on failure.
  bool openKeyPort();
  // Drops key and PTT, then closes the open port (and frees kyrolink). Shut-down: when PTT
  // went through HamLog and is still on, HamLog is told to drop it too, so call this while
  // the HamLog link still stands. The destructor drops key and PTT and closes the port, but
  // does not call HamLog. False when the port may still hold key or PTT (see mayStillBeKeyed).
  bool close();
  bool serialOpen() const;
  bool usbOpen() const;
  // Why the last open failed (device path and reason, or the library's error); "" after a
  // successful open.
  std::string lastOpenError() const;

  // --- the key line ------------------------------------------------------------------
  // "RTS" or "DTR": the serial line that keys; the other one is PTT. Start-up applies slot 38
  // with setKeyLine; the operator's choice (chooseKeyLine) also stores it and marks it chosen.
  void setKeyLine(std::string_view line);
  std::string keyLine() const;
  bool keyLineChosen() const;

  // --- PTT ---------------------------------------------------------------------------
  void setPttControl(PttControl control);
  PttControl pttControl() const;
  // Without `found`, the key line goes by whether its last PTT on through HamLog was sent.
  void setHamLogPtt(HamLogPtt hamLogPtt, HamLogFound found = {});

  // --- the operator's choice ("Comm" and "Key Ctrl") ------------------------------------
  // Opens "COM1" ... "COM15" or "KYROL" as the key port: shows it in the port label and
  // stores it in the settings when it opened (a keyer that did not open leaves no port).
  // False, doing nothing, for any other name.
  bool chooseKeyPort(std::string_view port);
  // "RTS" or "DTR" keys from now on: shown, stored and marked chosen. False, doing nothing,
  // for any other name.
  bool chooseKeyLine(std::string_view line);
  // The check marks: the current port, the line that keys.
  bool portChecked(std::string_view port) const;
  bool keyLineChecked(std::string_view line) const;
  // Whether the name is one chooseKeyPort takes.
  static bool isKeyPortName(std::string_view port);

  // --- applying a settings document (the values of slots 37 and 38) ---------------------
  // With no port open, opens "COM1" ... "COM15" or "KYROL" and shows it in the port label;
  // with one open, a different value is put back to the open port in the settings.
  void applyKeyPortSetting(std::string_view value);
  // Before the key line was chosen, "RTS" or "DTR" chooses it; afterwards a different value
  // is put back to the chosen line in the settings. Nothing with the USB keyer open.
  void applyKeyLineSetting(std::string_view value);

  // --- KeyOutput ---------------------------------------------------------------------
  // USB keyer: kyrolinkWriteData(id, 0, 0xFE / 0xFF); serial: set / clear the key line.
  void keyDown() override;
  void keyUp() override;
  // HamLog: its PTT-on command (nothing when HamLog is not found, see pttAssertSent());
  // serial: set the PTT line. Does nothing with the USB keyer and PTT on the serial line.
  void pttAssert() override;
  // Drops PTT unconditionally: the engine calls it only while it holds PTT. HamLog and the
  // serial line are both released when PTT went up on the one the control no longer names.
  void pttRelease() override;
  // False when the last pttAssert through HamLog found no HamLog.
  bool pttAssertSent() const;
  // PTT control is HamLog and the HamLog link has not found HamLog.
  bool pttThroughMissingHamLog() const override;
  // Result of the last line operation (kept for diagnostics; keying never stops on it).
  bool lastLineOk() const;
  // The transmitter may be keyed although this key line was told to drop key and PTT: a
  // serial line that went up refused to come down, or the USB keyer refused a report and no
  // key up reached it since (neither through its id nor through a fresh connection). Stays
  // as the last close left it.
  bool mayStillBeKeyed() const;

 private:
  struct Usb;
  // A serial line this key line has raised and not yet cleared.
  enum class Raised { None, Rts, Dtr };
  bool openSerial(const std::string& port);
  bool openUsb();
  void setKeyLevel(bool down);
  void setPttLevel(bool on);
  // Clears the line PTT was raised on, when the PTT line is no longer the one to clear.
  void dropRaisedPtt();
  static bool setLine(platform::SerialPort& port, Raised line, bool on);
  // Clears a line, trying once more when it refuses and `raised` says it went up.
  static bool dropLine(platform::SerialPort& port, Raised line, bool raised);
  // Key up on the USB keyer by every path left: its id once more, then, since kyrolink
  // refuses a broken id until it is closed, a fresh connection (kept when `keep`, otherwise
  // closed again). True when a key up was taken.
  static bool usbKeyUp(Usb& usb, bool keep);
  // Whether key or PTT may be up on the open port; under lineMutex_.
  void updateMayBeKeyed();
  struct HamLogSide {
    HamLogPtt send;
    HamLogFound found;
  };
  std::shared_ptr<const HamLogSide> hamLogPtt() const;
  // Moves the open port out from under the line lock, so the line operations see none. True
  // when key or PTT may be up on it.
  bool takePort(std::unique_ptr<platform::SerialPort>& serial, std::unique_ptr<Usb>& usb);
  // Drops key and PTT and closes the port. False when they may have stayed up (`mayBeUp` says
  // whether they could be up at all).
  static bool releasePort(std::unique_ptr<platform::SerialPort> serial, std::unique_ptr<Usb> usb,
                          bool mayBeUp);
  // takePort and releasePort, recording the outcome in mayBeKeyed_.
  bool closePort();

  platform::SerialPortOpener& serialPorts_;
  platform::DynamicLibraryLoader& libraries_;
  platform::MessageBox& messageBox_;
  SettingsStore& settings_;
  platform::Label& portLabel_;
  const std::string libraryName_;

  // UI-side choice; under choiceMutex_.
  mutable std::mutex choiceMutex_;
  std::string currentPort_;
  std::string lastOpenError_;
  bool keyLineChosen_ = false;

  // Read by the line operations on the timer thread.
  std::atomic<bool> keyOnDtr_{false};
  std::atomic<PttControl> pttControl_{PttControl::SerialLine};
  std::atomic<bool> pttAssertSent_{true};
  std::atomic<bool> hamLogPttOn_{false};
  std::atomic<bool> lastLineOk_{true};
  std::atomic<bool> mayBeKeyed_{false};

  // The open port; under lineMutex_, which no one holds while calling out to the operator.
  mutable std::mutex lineMutex_;
  std::unique_ptr<platform::SerialPort> serial_;
  std::unique_ptr<Usb> usb_;
  std::shared_ptr<const HamLogSide> hamLogPtt_;
  // Where key and PTT went up on the open port. The key line and the PTT control may change
  // while they are up; key up and PTT release then also clear the line they were raised on.
  Raised keyRaised_ = Raised::None;
  Raised pttRaised_ = Raised::None;
  // The USB keyer's key may be down: a key down was taken, or a report was refused, and no
  // key up was taken since.
  bool usbKeyMayBeDown_ = false;
};

}  // namespace sparkwheel

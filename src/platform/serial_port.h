// A serial port used only for its two modem-control lines: RTS and DTR key the transmitter
// and switch its PTT. Nothing is ever written to or read from the port, and its line speed
// and framing are left as they are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sparkwheel::platform {

// One open port. Destroying it closes the port.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Each returns false when the line could not be set (the device refused it).
  virtual bool setRts(bool on) = 0;
  virtual bool setDtr(bool on) = 0;
  // Gives the device back; later line calls return false. Safe to call twice.
  virtual void close() = 0;
};

// Opens ports by name: "COM1" ... "COM15" (which the backend maps to its devices) or a
// backend's own device name such as "/dev/ttyUSB0".
class SerialPortOpener {
 public:
  virtual ~SerialPortOpener() = default;
  // The open port, or nullptr with `error` saying why (device, reason) for the operator.
  virtual std::unique_ptr<SerialPort> open(std::string_view name, std::string& error) = 0;
};

}  // namespace sparkwheel::platform

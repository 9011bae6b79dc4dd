// Serial ports through the kernel's tty driver: open without touching speed or framing, and
// switch RTS and DTR with TIOCMBIS/TIOCMBIC. COM names go through the per-user PortMap, read
// again at every open so an edited table applies at once.
#pragma once

#include <string>

#include "platform/serial_port.h"

namespace sparkwheel::platform::posix {

class PosixSerialPortOpener final : public SerialPortOpener {
 public:
  // The table file to read; PortMap::defaultPath() when not given.
  PosixSerialPortOpener();
  explicit PosixSerialPortOpener(std::string tablePath);
  std::unique_ptr<SerialPort> open(std::string_view name, std::string& error) override;
  const std::string& tablePath() const { return tablePath_; }

 private:
  std::string tablePath_;
};

// An open tty. One caller at a time (the key line serialises its users).
class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(int fd) : fd_(fd) {}
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  bool setRts(bool on) override;
  bool setDtr(bool on) override;
  void close() override;

 private:
  bool setLine(int bit, bool on);
  int fd_;
};

}  // namespace sparkwheel::platform::posix

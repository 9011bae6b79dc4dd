// Serial ports through the kernel's tty driver: open without touching speed or framing, and
// switch RTS and DTR with TIOCMBIS/TIOCMBIC. COM names go through the per-user PortMap, read
// again at every open so an edited table applies at once.
//
// A port is taken for this program alone, by every convention serial programs on Linux keep:
// the UUCP lock file (LCK..ttyUSB0 in the lock folder), an exclusive flock on the device, and
// the tty's exclusive mode (TIOCEXCL). A port another program holds by any of them is refused
// with a message that names the holder when it can be found.
#pragma once

#include <string>

#include "platform/serial_port.h"

namespace sparkwheel::platform::posix {

class PosixSerialPortOpener final : public SerialPortOpener {
 public:
  // The table file to read; PortMap::defaultPath() when not given. The lock folder is
  // defaultLockDir() unless given; "" looks for and makes no lock files.
  PosixSerialPortOpener();
  explicit PosixSerialPortOpener(std::string tablePath);
  PosixSerialPortOpener(std::string tablePath, std::string lockDir);
  std::unique_ptr<SerialPort> open(std::string_view name, std::string& error) override;
  const std::string& tablePath() const { return tablePath_; }

  // Where Debian's serial programs keep their lock files: /run/lock (/var/lock links there).
  static std::string defaultLockDir();
  // The lock file's name for a device path: "/dev/ttyUSB0" gives "LCK..ttyUSB0" and
  // "/dev/pts/3" "LCK..pts_3". The path should be the device's own, links resolved.
  static std::string lockFileName(const std::string& devicePath);

 private:
  std::string tablePath_;
  std::string lockDir_;
};

// An open tty. One caller at a time (the key line serialises its users).
class PosixSerialPort final : public SerialPort {
 public:
  // lockFile: the lock file this port made, removed when it closes ("" for none).
  explicit PosixSerialPort(int fd, std::string lockFile = {});
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;
  bool setRts(bool on) override;
  bool setDtr(bool on) override;
  void close() override;

 private:
  bool setLine(int bit, bool on);
  int fd_;
  std::string lockFile_;
};

}  // namespace sparkwheel::platform::posix

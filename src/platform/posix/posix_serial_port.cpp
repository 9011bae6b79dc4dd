#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/port_map.h"

namespace sparkwheel::platform::posix {

PosixSerialPortOpener::PosixSerialPortOpener() : tablePath_(PortMap::defaultPath()) {}

PosixSerialPortOpener::PosixSerialPortOpener(std::string tablePath)
    : tablePath_(std::move(tablePath)) {}

std::unique_ptr<SerialPort> PosixSerialPortOpener::open(std::string_view name, std::string& error) {
  const PortMap map = PortMap::load(tablePath_);
  std::string whyNot;
  const std::string device = map.devicePath(name, whyNot);
  if (device.empty()) {
    error = whyNot;
    return nullptr;
  }
  // The operator knows the port by its short name, also when it was opened by the long one.
  const int n = PortMap::comNumber(name);
  const std::string label = n == 0 ? device : "COM" + std::to_string(n) + " (" + device + ")";
  // O_NONBLOCK: a port without carrier must not block the open; nothing is ever read or
  // written, so the flag changes nothing else. The line settings stay as they are.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    error = label + ": " + std::strerror(e);
    if (e == EACCES) error += " (is this user in the group that owns the device, e.g. dialout?)";
    return nullptr;
  }
  if (::isatty(fd) == 0) {
    ::close(fd);
    error = label + ": not a serial port";
    return nullptr;
  }
  // The port is ours alone while open, so no other program keys the same transmitter.
  ::ioctl(fd, TIOCEXCL);
  return std::make_unique<PosixSerialPort>(fd);
}

PosixSerialPort::~PosixSerialPort() {
  close();
}

bool PosixSerialPort::setRts(bool on) {
  return setLine(TIOCM_RTS, on);
}

bool PosixSerialPort::setDtr(bool on) {
  return setLine(TIOCM_DTR, on);
}

bool PosixSerialPort::setLine(int bit, bool on) {
  if (fd_ < 0) return false;
  int bits = bit;
  return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

void PosixSerialPort::close() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace sparkwheel::platform::posix

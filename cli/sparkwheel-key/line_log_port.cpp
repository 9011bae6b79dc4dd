/*
 * Appends a record of a port's life to a file: the opener writes an "open" line with the port's
 * name, then hands the descriptor to a port object that adds a line per RTS or DTR change. That
 * object owns the descriptor until it is closed, and from then on changes return false.
 */
#include "line_log_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sparkwheel::cli {

namespace {

class LineLogPort final : public platform::SerialPort {
 public:
  explicit LineLogPort(int fd) : fd_(fd) {}
  ~LineLogPort() override { close(); }
  LineLogPort(const LineLogPort&) = delete;
  LineLogPort& operator=(const LineLogPort&) = delete;
  bool setRts(bool on) override { return append(on ? "RTS on\n" : "RTS off\n"); }
  bool setDtr(bool on) override { return append(on ? "DTR on\n" : "DTR off\n"); }
  void close() override {
    // The destructor calls this as well, so a second close must not touch a descriptor number that
    // may by then belong to another file.
    if (fd_ < 0) return;
    append("close\n");
    ::close(fd_);
    fd_ = -1;
  }

 private:
  // One write per change: a line is in the file whole or not at all.
  bool append(const char* line) {
    if (fd_ < 0) return false;
    const std::size_t length = std::strlen(line);
    ssize_t n = 0;
    // EINTR means that nothing was written yet, so trying again cannot double the line.
    do {
      n = ::write(fd_, line, length);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(length);
  }
  int fd_;
};

}  // namespace

std::unique_ptr<platform::SerialPort> LineLogPortOpener::open(std::string_view name,
                                                              std::string& error) {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = path_ + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::write(fd, "open ", 5) != 5 || ::write(fd, name.data(), name.size()) < 0 ||
      ::write(fd, "\n", 1) != 1) {
    error = path_ + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<LineLogPort>(fd);
}

}  // namespace sparkwheel::cli

/*
 * Plays a keyer on a Unix socket with one background thread that accepts connections, decodes
 * frames and queues output reports as hex text. Test threads take those reports, hold or release
 * the answers, and send input. The mutex guards the connections, queues and flags shared by both
 * sides, and the condition variable tells waiting tests that a client's data was handled.
 */
#include "kyrolink/support/scripted_keyer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kyrolink::testing {

ScriptedKeyer::ScriptedKeyer(const std::string& socketPath, const std::string& product)
    : socketPath_(socketPath), product_(product) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An equal length is refused too, because the zeroed address must keep a terminating null after
  // the copied path.
  if (socketPath.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    ::close(fd);
    return;
  }
  // Set once everything has succeeded, so listening() stays false after any early return, and
  // before the thread starts, because run() polls it.
  listenFd_ = fd;
  thread_ = std::thread([this] { run(); });
}

ScriptedKeyer::~ScriptedKeyer() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // The flag is set before the wake-up write, so the thread woken from its endless poll finds
      // it and returns.
      stop_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  for (auto& [fd, reader] : clients_) ::close(fd);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
}

void ScriptedKeyer::run() {
  for (;;) {
    // Rebuilt on each pass because connections come and go. The lock is released before poll, so
    // tests can send or answer while the thread sleeps.
    std::vector<pollfd> fds = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      for (const auto& [fd, reader] : clients_) fds.push_back({fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard lock(mutex_);
    if (stop_) return;
    for (const auto& p : fds) {
      if (p.revents == 0 || p.fd == wakeFd_) continue;
      if (p.fd == listenFd_) {
        acceptClient();
      } else if (clients_.count(p.fd) != 0) {
        readClient(p.fd);
      }
    }
  }
}

// Called with the mutex held, like the other helpers run() uses. The attributes frame goes out at
// once, before any report is read from the connection; both lengths are 9, the report id plus 8
// bytes.
void ScriptedKeyer::acceptClient() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  clients_[fd] = std::make_unique<sim::FrameReader>();
  sim::Attributes attributes;
  attributes.vendor = 0x0BFE;
  attributes.product = 0x0E00;
  attributes.inputLength = 9;
  attributes.outputLength = 9;
  attributes.productString = product_;
  attributes.manufacturerString = "scripted";
  std::uint8_t payload[sim::kMaxPayload];
  const std::size_t n = sim::encodeAttributes(attributes, payload);
  sendFrame(fd, sim::kFrameInfo, payload, n);
}

void ScriptedKeyer::readClient(int fd) {
  sim::FrameReader& reader = *clients_[fd];
  // The mutex is held here, so the receive must not block.
  const ssize_t n = ::recv(fd, reader.space(), reader.spaceLeft(), MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    closeClient(fd);
    return;
  }
  if (n < 0) return;
  reader.commit(static_cast<std::size_t>(n));
  // A single receive may complete several frames or none, so frames are taken until the reader has
  // no more.
  while (auto frame = reader.next()) {
    if (frame->type != sim::kFrameOutput) continue;
    std::string line;
    for (std::size_t i = 0; i < 8 && i < frame->length; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", frame->payload[i]);
      line += hex;
    }
    received_.push_back(line);
    if (holding_) {
      // One entry per report, so a connection with two waiting reports appears twice and later
      // gets two answers.
      unanswered_.push_back(fd);
    } else {
      const std::uint8_t taken = 1;
      sendFrame(fd, sim::kFrameAck, &taken, 1);
    }
  }
  if (reader.corrupt()) closeClient(fd);
  changed_.notify_all();
}

void ScriptedKeyer::closeClient(int fd) {
  ::close(fd);
  clients_.erase(fd);
  // Descriptor numbers are reused, so a leftover entry could send an answer to a later connection.
  unanswered_.erase(std::remove(unanswered_.begin(), unanswered_.end(), fd), unanswered_.end());
}

void ScriptedKeyer::sendFrame(int fd, std::uint8_t type, const std::uint8_t* payload,
                              std::size_t length) {
  std::uint8_t frame[sim::kMaxFrame];
  const std::size_t size = sim::encodeFrame(type, payload, length, frame);
  std::size_t sent = 0;
  // A stream socket may take part of a frame, so the rest is sent in further rounds. MSG_NOSIGNAL
  // turns a vanished peer into an error return instead of a signal that would end the test
  // process.
  while (sent < size) {
    const ssize_t n = ::send(fd, frame + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> ScriptedKeyer::nextReport(std::chrono::milliseconds guard) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, guard, [this] { return !received_.empty(); })) return std::nullopt;
  std::string line = received_.front();
  received_.pop_front();
  return line;
}

void ScriptedKeyer::holdAnswers() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

bool ScriptedKeyer::waitUnanswered(std::size_t n, std::chrono::milliseconds guard) {
  std::unique_lock lock(mutex_);
  // Held reports are also in received_, so this wait doesn't consume them and nextReport can still
  // return them.
  return changed_.wait_for(lock, guard, [&] { return unanswered_.size() >= n; });
}

void ScriptedKeyer::answerAll() {
  std::lock_guard lock(mutex_);
  const std::uint8_t taken = 1;
  for (int fd : unanswered_) sendFrame(fd, sim::kFrameAck, &taken, 1);
  unanswered_.clear();
  holding_ = false;
}

void ScriptedKeyer::sendInput(const std::array<std::uint8_t, 9>& report) {
  std::lock_guard lock(mutex_);
  for (const auto& [fd, reader] : clients_) {
    sendFrame(fd, sim::kFrameInput, report.data(), report.size());
  }
}

}  // namespace kyrolink::testing

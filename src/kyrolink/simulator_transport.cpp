/*
 * Reaches simulated keyers over Unix stream sockets behind the same Transport and DeviceHandle
 * interfaces as the rest of the library uses. Listing connects to each configured socket, reads
 * the attributes frame and hangs up; opening connects afresh and keeps that connection in the
 * handle. The sockets never block: sends and receives try first and then poll until a deadline
 * fixed at the start of the exchange. Incoming bytes pass through a FrameReader, whose frames
 * point into its own buffer and must be used before the next one is asked for.
 */
#include "kyrolink/simulator_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kyrolink/sim_framing.h"

namespace kyrolink {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take a negative timeout as a wait without end. Less than a
// whole millisecond left counts as 0.
int remainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Sole owner of a descriptor, where -1 means none; the functions below return an empty Socket for
// failure. Moving resets the source to -1, so the descriptor is closed only once.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Connects without blocking; an absent or busy simulator is simply not present.
Socket connectTo(const std::string& socketPath, bool explain) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, since the zeroed byte after it serves as the
  // terminator.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
    if (explain) {
      std::fprintf(stderr, "kyrolink: simulator socket path too long or empty: %s\n",
                   socketPath.c_str());
    }
    return Socket();
  }
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  // SOCK_NONBLOCK also covers connect, which then fails at once when the listener's queue is full.
  // SOCK_CLOEXEC keeps the descriptor out of programs the host starts.
  Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0) return Socket();
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (explain) {
      std::fprintf(stderr, "kyrolink: no simulated keyer at %s (%s)\n", socketPath.c_str(),
                   std::strerror(errno));
    }
    return Socket();
  }
  return s;
}

bool sendAll(int fd, const std::uint8_t* data, std::size_t length, Clock::time_point deadline) {
  while (length > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the host process.
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, remainingMs(deadline)) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

enum class ReceiveResult { kFrame, kTimeout, kFailed };

// The next frame from the stream, waiting until the deadline.
ReceiveResult receiveFrame(int fd, sim::FrameReader& reader, Clock::time_point deadline,
                           sim::Frame& frame) {
  for (;;) {
    // Buffered frames are handed out before the socket is read, as one recv may have brought
    // several.
    if (auto next = reader.next()) {
      frame = *next;
      return ReceiveResult::kFrame;
    }
    if (reader.corrupt()) return ReceiveResult::kFailed;
    // There is always room here: without a whole frame at most 1026 of the buffer's 2054 bytes are
    // filled. With no room, recv would return 0 and look like a closed connection.
    const ssize_t n = ::recv(fd, reader.space(), reader.spaceLeft(), 0);
    if (n > 0) {
      reader.commit(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return ReceiveResult::kFailed;  // the keyer is gone
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return ReceiveResult::kFailed;
    // The deadline is looked at only once the socket has run dry, so data already there is still
    // delivered after it. An interrupted poll comes back here and waits only for the time left.
    const int wait = remainingMs(deadline);
    if (wait == 0) return ReceiveResult::kTimeout;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) return ReceiveResult::kFailed;
    if (ready == 0) return ReceiveResult::kTimeout;
  }
}

std::optional<sim::Attributes> readAttributes(int fd, sim::FrameReader& reader, int timeoutMs) {
  sim::Frame frame;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (receiveFrame(fd, reader, deadline, frame) != ReceiveResult::kFrame) return std::nullopt;
  // The attributes must be the very first frame; any other type rejects the peer.
  if (frame.type != sim::kFrameInfo) return std::nullopt;
  return sim::decodeAttributes(frame.payload, frame.length);
}

bool isKeyer(const sim::Attributes& a) {
  return a.vendor == kKeyerVendorId && a.product == kKeyerProductId;
}

// One open of a simulated keyer. The lengths and strings hold nothing until describe() succeeds.
// reader_ lives as long as the socket because a receive may pull in the start of a later frame.
// Nothing here locks, and read and write share reader_, so a handle must be used by one thread at
// a time.
class SimulatorHandle final : public DeviceHandle {
 public:
  SimulatorHandle(Socket socket, int timeoutMs)
      : socket_(std::move(socket)), timeoutMs_(timeoutMs) {}

  // Reads the attributes frame the keyer sends first; false when it is not a keyer.
  bool describe() {
    auto attributes = readAttributes(socket_.fd(), reader_, timeoutMs_);
    if (!attributes || !isKeyer(*attributes)) return false;
    attributes_ = std::move(*attributes);
    return true;
  }

  std::size_t inputReportLength() const override { return attributes_.inputLength; }
  std::size_t outputReportLength() const override { return attributes_.outputLength; }
  std::string productString() override { return attributes_.productString; }
  std::string manufacturerString() override { return attributes_.manufacturerString; }

  bool write(const std::uint8_t* report, std::size_t length) override {
    const std::size_t size = sim::encodeFrame(sim::kFrameOutput, report, length, frame_);
    if (size == 0) return false;
    // One deadline covers both the send and the wait for the answer; input reports passed over do
    // not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    if (!sendAll(socket_.fd(), frame_, size, deadline)) return false;
    // The keyer answers every report; input reports that arrive meanwhile belong to the read
    // handle's copy of the stream and are passed over here.
    for (;;) {
      sim::Frame reply;
      if (receiveFrame(socket_.fd(), reader_, deadline, reply) != ReceiveResult::kFrame) {
        return false;
      }
      // An empty acknowledgement counts as a refusal, like any first byte other than 1.
      if (reply.type == sim::kFrameAck) return reply.length >= 1 && reply.payload[0] == 1;
    }
  }

  int read(std::uint8_t* report, std::size_t capacity, int timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      sim::Frame frame;
      switch (receiveFrame(socket_.fd(), reader_, deadline, frame)) {
        case ReceiveResult::kTimeout:
          return 0;
        case ReceiveResult::kFailed:
          return -1;
        case ReceiveResult::kFrame:
          // Leaves the switch only; the frame is then examined below, and anything but an input
          // report sends the loop round again under the same deadline.
          break;
      }
      if (frame.type != sim::kFrameInput) continue;
      const std::size_t n = frame.length < capacity ? frame.length : capacity;
      std::memcpy(report, frame.payload, n);
      return static_cast<int>(n);
    }
  }

 private:
  Socket socket_;
  int timeoutMs_;
  sim::Attributes attributes_;
  sim::FrameReader reader_;
  std::uint8_t frame_[sim::kMaxFrame];
};

class SimulatorTransport final : public Transport {
 public:
  SimulatorTransport(std::vector<std::string> socketPaths, int timeoutMs)
      : socketPaths_(std::move(socketPaths)), timeoutMs_(timeoutMs) {}

  std::vector<std::string> listKeyers() override {
    std::vector<std::string> paths;
    for (const auto& socketPath : socketPaths_) {
      // The connection closes at the end of each pass, so listing holds no keyer open. A simulator
      // that accepts but stays silent delays the list by up to timeoutMs_.
      Socket s = connectTo(socketPath, true);
      if (s.fd() < 0) continue;
      sim::FrameReader reader;
      auto attributes = readAttributes(s.fd(), reader, timeoutMs_);
      if (!attributes) {
        std::fprintf(stderr, "kyrolink: the simulator at %s did not describe itself\n",
                     socketPath.c_str());
        continue;
      }
      if (isKeyer(*attributes)) paths.push_back(sim::kPathPrefix + socketPath);
    }
    return paths;
  }

  std::unique_ptr<DeviceHandle> open(const std::string& path) override {
    const std::string_view prefix = sim::kPathPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0) return nullptr;
    Socket s = connectTo(path.substr(prefix.size()), false);
    if (s.fd() < 0) return nullptr;
    auto handle = std::make_unique<SimulatorHandle>(std::move(s), timeoutMs_);
    // Checked again although listing did so, since this is a new connection and the handle needs
    // its own copy of the attributes.
    if (!handle->describe()) return nullptr;
    return handle;
  }

 private:
  std::vector<std::string> socketPaths_;
  int timeoutMs_;
};

}  // namespace

std::vector<std::string> splitSocketList(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts are dropped: "a::b:" gives "a" and "b", and an empty list gives no paths. When no
  // colon is left, start becomes size + 1, which ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) parts.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::unique_ptr<Transport> makeSimulatorTransport(std::vector<std::string> socketPaths,
                                                  int exchangeTimeoutMs) {
  return std::make_unique<SimulatorTransport>(std::move(socketPaths), exchangeTimeoutMs);
}

int exchangeTimeoutFrom(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultExchangeTimeoutMs;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old error would otherwise reject a
  // good value. Text with a tail, such as "500ms", fails the test of *end.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 1 || value > 600000) {
    std::fprintf(stderr, "kyrolink: KYROLINK_SIMULATOR_TIMEOUT_MS=%s is not 1..600000; using %d\n",
                 text, kDefaultExchangeTimeoutMs);
    return kDefaultExchangeTimeoutMs;
  }
  return static_cast<int>(value);
}

}  // namespace kyrolink

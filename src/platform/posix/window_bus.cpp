/*
 * Carries messages between windows of one user's processes over Unix stream sockets, one listening
 * socket file per window in a private directory. The I/O thread accepts connections, gathers their
 * frames, answers queries itself and puts messages in pending_. The thread that created a window
 * runs its handler, from dispatchPending or while waiting in a send, and returns the result over
 * the sender's connection. mutex_ guards windows_, pending_ and the queue's counters and is
 * released before a handler runs; connections_ and pausedListeners_ belong to the I/O thread until
 * it is joined.
 */
#include "platform/posix/window_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/window_bus_frame.h"

namespace sparkwheel::platform::posix {

namespace {

constexpr std::uint64_t kWakeTag = ~std::uint64_t{0};
constexpr std::uint64_t kListenTag = std::uint64_t{1} << 63;
// Connections whose frame has not come in yet, in all and from one process: a client stuck
// before writing (or one that floods) keeps only its share, and everyone else gets through.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kMaxConnectionsPerPeer = 16;
// A peer writes its frame at once, so a connection that has not brought all of it this long
// after being accepted is stuck or hostile: it is closed and its slot freed.
constexpr std::chrono::milliseconds kFrameTimeout{2000};
// Messages waiting for an owner that does not dispatch (hung, or its thread gone) are bounded.
constexpr std::size_t kMaxPending = 4096;
// Each waiting send keeps its connection open for the result: fewer of those, so a busy peer
// cannot take every descriptor of the process while the owner is not dispatching.
constexpr std::size_t kMaxPendingSends = 128;
constexpr std::uint32_t kMaxWindowNumber = 1023;
// How long a discovery query waits for a window to say what it is.
constexpr std::chrono::milliseconds kQueryTimeout{500};
// How long listening waits when the process has run out of descriptors.
constexpr std::chrono::milliseconds kPauseWhenOutOfFds{200};

// Window numbers are unique in the process, so several buses in one process never collide.
std::atomic<std::uint32_t> gNextWindowNumber{1};

using SteadyClock = std::chrono::steady_clock;

// Handlers running on this thread, one inside the other (of any bus of the process).
thread_local std::size_t tDeliveryDepth = 0;

// Counts one running handler for the lifetime of the object, so the depth comes down on every way
// out of the scope, an exception included. deliver and dispatchPending compare it with
// kMaxNestedDelivery.
class NestedDelivery {
 public:
  NestedDelivery() { ++tDeliveryDepth; }
  ~NestedDelivery() { --tDeliveryDepth; }
  NestedDelivery(const NestedDelivery&) = delete;
  NestedDelivery& operator=(const NestedDelivery&) = delete;
};

// The timeout in poll's terms: -1 without a deadline, which waits without limit, and 0 once it has
// passed. The cast cuts the fraction off, so 0.7 ms left also gives 0.
int remainingMs(std::optional<SteadyClock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The process at the other end when it is one of ours (our effective uid).
std::optional<pid_t> peerOfOurs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies these, taken when the peer called connect or listen; nothing the peer
  // writes can change them.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  if (cred.uid != geteuid()) return std::nullopt;
  return cred.pid;
}

bool peerIsUs(int fd) {
  return peerOfOurs(fd).has_value();
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must leave a byte for its terminating zero, which the memset above has already put
  // there; hence >= and not >.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Writes all of data before the deadline; false when the peer is gone or too slow.
bool writeAll(int fd, const std::vector<std::uint8_t>& data,
              std::optional<SteadyClock::time_point> deadline) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE would by
    // default end the whole process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket's buffer is full: wait until it takes more or the deadline passes. An error on
      // the socket ends the poll too, and the next send then reports it.
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, remainingMs(deadline));
      if (r == 0) return false;
      if (r < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Signal 0 only asks whether the process exists. EPERM means it does, so ESRCH alone counts as
// dead; pid 0 is ruled out first because kill would take it as the caller's own process group.
bool pidIsDead(std::uint32_t pid) {
  return pid != 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The directory named without slashes or "." components at its end: "link/" and "link/."
// name the link's target, and lstat would follow the link to it.
std::string withoutTrailingSeparators(std::string path) {
  for (;;) {
    // One step per round: "/run/link/./" becomes "/run/link/.", then "/run/link/", then
    // "/run/link". The size checks keep "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/')
      path.pop_back();
    else if (path.size() > 2 && path.ends_with("/."))
      path.resize(path.size() - 2);
    else
      return path;
  }
}

// Empty when path is a directory of ours that no one else may enter; else why not.
std::string privateDirectoryError(const std::string& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the directory test below even when
  // it points to a suitable directory.
  if (::lstat(path.c_str(), &st) != 0)
    return "window bus: cannot examine " + path + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode))
    return "window bus: " + path + " is not a directory; refusing to use it";
  // A single group or other bit is enough to refuse: 0700 & 077 is 0, but 0750 & 077 leaves 050.
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "window bus: " + path + " (owner uid " + std::to_string(st.st_uid) + ", mode " + mode +
           ") is not private to this user; refusing to use it";
  }
  return {};
}

// What a waiting message takes, its payload and its entry.
std::size_t queuedSizeOf(const WindowMessage& message) {
  // The fixed part makes empty messages count as well; a text of 72 bytes is charged 200. The same
  // sum is added on queueing and subtracted on removal, so a message must not change size while it
  // waits.
  std::size_t size = 128;
  if (message.copyData) size += message.copyData->bytes.size();
  if (message.text) size += message.text->size();
  return size;
}

bool parseSocketName(const char* name, WindowHandle& handle) {
  unsigned value = 0;
  char tail[8] = {};
  // Fifteen characters are "w-", eight digits and ".sock", the form socketPath writes. Other
  // entries of the directory are passed over, and so is zero, which means no window everywhere in
  // the bus.
  if (std::strlen(name) != 15) return false;
  if (std::sscanf(name, "w-%8x%6s", &value, tail) != 2) return false;
  if (std::strcmp(tail, ".sock") != 0 || value == 0) return false;
  handle = value;
  return true;
}

}  // namespace

// An FNV-1a hash, so processes agree on a name's number without asking each other. The remainder
// puts it in 0xC000 to 0xFFFF: a hash of 0x811C9DC5 gives 0xDDC5. Two different names can end up
// with the same number.
std::uint32_t registeredMessageNumber(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) {
    // Through unsigned char, so bytes above 127 hash the same whether or not char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return 0xC000u + (h % 0x4000u);
}

// Windows are found through the files in this directory, so processes that want to reach each
// other must arrive at the same one. An empty variable counts as unset; with neither set, uid 1000
// gets /tmp/sparkwheel-1000.
std::string defaultBusDirectory() {
  if (const char* own = std::getenv("SPARKWHEEL_BUS_DIR"); own && *own) return own;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/sparkwheel";
  return "/tmp/sparkwheel-" + std::to_string(geteuid());
}

// Held by shared_ptr: a delivery keeps its own reference, so a handler may destroy its own window
// and still return into a live object. After creation only the title changes, under mutex_.
struct WindowBus::Window {
  WindowHandle handle = 0;
  std::string className;
  std::string title;
  Handler handler;
  std::thread::id owner;
  int listenFd = -1;
};

// A peer whose frame is still incomplete; buffer keeps the bytes between two calls of readFrom.
// Once a send's frame is whole, this entry goes away and the descriptor passes to a Pending.
struct WindowBus::Connection {
  WindowHandle window = 0;
  pid_t peer = 0;
  SteadyClock::time_point deadline;  // for the whole frame
  std::vector<std::uint8_t> buffer;
};

WindowBus::WindowBus(std::string directory)
    : directory_(withoutTrailingSeparators(directory.empty() ? defaultBusDirectory()
                                                             : std::move(directory))) {
  // An entry that exists already is no failure yet: privateDirectoryError judges it below, just as
  // it does a directory made here.
  if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST)
    error_ = "window bus: cannot create " + directory_ + ": " + std::strerror(errno);
  else
    error_ = privateDirectoryError(directory_);
  eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (error_.empty() && (eventFd_ < 0 || wakeFd_ < 0 || epollFd_ < 0))
    error_ = std::string("window bus: ") + std::strerror(errno);
  // A bus that failed stays a valid object that refuses work: ready_ is not set, no thread starts,
  // and creating, sending, posting and finding return their failure values. Descriptors already
  // made are closed by the destructor.
  if (!error_.empty()) {
    std::fprintf(stderr, "%s\n", error_.c_str());
    return;
  }
  // eventFd_ is left out of the epoll set: it wakes the threads that dispatch, and the I/O thread
  // merely writes to it.
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeTag;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
  ready_ = true;
  ioThread_ = std::thread([this] { ioLoop(); });
}

WindowBus::~WindowBus() {
  // Set before the wake-up, so the loop finds it when epoll_wait returns. The join has to come
  // before connections_ is touched below, since no lock guards that table.
  stopping_ = true;
  if (ioThread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    ioThread_.join();
  }
  // Gathered first, because destroyWindow takes mutex_ itself and erases from the map this loop
  // walks.
  std::vector<WindowHandle> handles;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, window] : windows_) handles.push_back(handle);
  }
  for (const WindowHandle handle : handles) destroyWindow(handle);
  for (auto& [fd, connection] : connections_) ::close(fd);
  // Senders still waiting on these connections see them close and get no result.
  for (const Pending& pending : pending_)
    if (pending.replyFd >= 0) ::close(pending.replyFd);
  for (const int fd : {eventFd_, wakeFd_, epollFd_})
    if (fd >= 0) ::close(fd);
}

std::size_t WindowBus::queuedBytes() const {
  std::lock_guard lock(mutex_);
  return pendingBytes_;
}

// The handle is padded to eight hex digits, which parseSocketName relies on: 0x134805 becomes
// "/w-00134805.sock" under the directory.
std::string WindowBus::socketPath(WindowHandle window) const {
  char name[32];
  std::snprintf(name, sizeof name, "/w-%08x.sock", static_cast<unsigned>(window));
  return directory_ + name;
}

WindowHandle WindowBus::createWindow(std::string_view className, std::string_view title,
                                     Handler handler) {
  if (!ready_) return 0;
  // The directory may have been replaced since the bus was made (a session restart, or
  // someone else's doing): a window is only ever made where no one else can reach it.
  if (const std::string error = privateDirectoryError(directory_); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 0;
  }
  const auto pid = static_cast<std::uint32_t>(::getpid());
  if (pid >= (1u << 22)) {
    std::fprintf(stderr, "window bus: process id %u does not fit a window handle\n", pid);
    return 0;
  }
  for (std::uint32_t attempt = 0; attempt < kMaxWindowNumber; ++attempt) {
    // The remainder runs from 0 to 1023, so the numbers come round again: a count of 1024 gives 0
    // and is skipped, 1025 gives 1.
    std::uint32_t number = gNextWindowNumber.fetch_add(1) % (kMaxWindowNumber + 1);
    if (number == 0) continue;
    // The process id sits above the ten bits of the window number: pid 1234 and number 5 make
    // 1263621, or 0x134805. connectTo gets the pid back with a shift by 10.
    const WindowHandle handle = (pid << 10) | number;
    {
      std::lock_guard lock(mutex_);
      // After the numbers have come round, an older window of this bus may still hold this one.
      if (windows_.count(handle)) continue;
    }
    const std::string path = socketPath(handle);
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
      std::fprintf(stderr, "window bus: socket path too long: %s\n", path.c_str());
      return 0;
    }
    // Non-blocking because acceptOn accepts until nothing is left while holding mutex_; a blocking
    // accept would stop the whole bus there.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int bindError = errno;
      ::close(fd);
      if (bindError != EADDRINUSE) return 0;
      // Left behind by a dead process that had our pid: take it over. A live one keeps it.
      bool stale = false;
      const int probe = connectTo(handle, &stale);
      if (probe >= 0) {
        ::close(probe);
        continue;
      }
      if (stale) ::unlink(path.c_str());
      continue;
    }
    if (::listen(fd, 64) != 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return 0;
    }
    auto window = std::make_shared<Window>();
    window->handle = handle;
    window->className = std::string(className);
    window->title = std::string(title);
    window->handler = std::move(handler);
    // The calling thread becomes the one that runs the handler for queued messages, so it must
    // keep dispatching or senders elsewhere wait in vain.
    window->owner = std::this_thread::get_id();
    window->listenFd = fd;
    {
      std::lock_guard lock(mutex_);
      windows_[handle] = window;
    }
    // Watched only after windows_ has the entry, since acceptOn returns without accepting for a
    // window it cannot find. A peer that connected after listen waits in the backlog and is
    // reported as soon as the socket is watched.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag | (std::uint64_t{handle} << 32) | static_cast<std::uint32_t>(fd);
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    return handle;
  }
  return 0;
}

void WindowBus::destroyWindow(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(handle);
  if (it == windows_.end()) return;
  // Under the lock, so the I/O thread never accepts on a descriptor closed under it.
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second->listenFd, nullptr);
  ::close(it->second->listenFd);
  ::unlink(socketPath(handle).c_str());
  windows_.erase(it);
}

void WindowBus::setTitle(WindowHandle handle, std::string_view title) {
  std::lock_guard lock(mutex_);
  if (const auto it = windows_.find(handle); it != windows_.end())
    it->second->title = std::string(title);
}

// Returns a connected descriptor the caller must close, or -1. stale becomes true only for a
// socket file that nobody serves any more, which the caller may then delete.
int WindowBus::connectTo(WindowHandle window, bool* stale) {
  if (stale) *stale = false;
  sockaddr_un address{};
  if (!ready_ || window == 0 || !fillAddress(socketPath(window), address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (r != 0 && errno == EINTR);
  // A non-blocking connect to a Unix socket does not wait: a full backlog fails at once with
  // EAGAIN, which means unreachable here but not stale.
  if (r != 0) {
    const int connectError = errno;
    ::close(fd);
    // A refusal alone proves little, as a socket that is bound but not yet listening refuses too.
    // The process named in the handle must also be gone: 0x134805 >> 10 is 1234.
    if (stale && connectError == ECONNREFUSED) *stale = pidIsDead(window >> 10);
    return -1;
  }
  if (!peerIsUs(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WindowBus::ownsWindows() const {
  const auto self = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  return std::any_of(windows_.begin(), windows_.end(),
                     [&](const auto& entry) { return entry.second->owner == self; });
}

// Windows of this bus are answered from the map. For others the I/O thread at the far end replies,
// so a window whose own thread is busy or hung can still be found.
std::optional<WindowBus::Info> WindowBus::queryInfo(WindowHandle window) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = windows_.find(window); it != windows_.end())
      return Info{it->second->className, it->second->title};
  }
  const int fd = connectTo(window, nullptr);
  if (fd < 0) return std::nullopt;
  // One deadline covers both writing the query and reading the reply.
  const auto deadline = SteadyClock::now() + kQueryTimeout;
  std::optional<Info> info;
  if (writeAll(fd, frame::encodeQuery(window), deadline)) {
    frame::Reader reader;
    while (!reader.complete() && !reader.failed()) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, remainingMs(deadline));
      // Zero means the time is up. An interrupted poll passes this line with r negative, skips the
      // read and goes round again.
      if (r <= 0 && !(r < 0 && errno == EINTR)) break;
      if (r > 0 && !reader.readFrom(fd)) break;
    }
    // Judged after the loop, which may also have ended on the peer's close: the far end closes
    // right after its reply.
    if (reader.complete()) {
      frame::InfoReply reply;
      if (frame::decodeInfoReply(reader.body(), reply) && reply.found)
        info = Info{std::move(reply.className), std::move(reply.title)};
    }
  }
  ::close(fd);
  return info;
}

WindowHandle WindowBus::findWindow(bool byClass, std::string_view wanted) {
  if (!ready_) return 0;
  std::vector<WindowHandle> handles;
  if (DIR* dir = ::opendir(directory_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      WindowHandle handle = 0;
      if (parseSocketName(entry->d_name, handle)) handles.push_back(handle);
    }
    ::closedir(dir);
  }
  // readdir promises no order. Sorted, the lowest handle wins when several windows match.
  std::sort(handles.begin(), handles.end());
  for (const WindowHandle handle : handles) {
    const auto info = queryInfo(handle);
    // No answer is not proof of a dead window. Its file is removed only when a second connection
    // is refused and the process is gone; a slow window is passed over for this search.
    if (!info) {
      bool stale = false;
      const int fd = connectTo(handle, &stale);
      if (fd >= 0) ::close(fd);
      if (stale) ::unlink(socketPath(handle).c_str());
      continue;
    }
    if ((byClass ? info->className : info->title) == wanted) return handle;
  }
  return 0;
}

WindowHandle WindowBus::findWindowByClass(std::string_view className) {
  return findWindow(true, className);
}

WindowHandle WindowBus::findWindowByTitle(std::string_view title) {
  return findWindow(false, title);
}

// For a window of another process this may take up to kQueryTimeout, and false can also mean that
// it did not answer in time.
bool WindowBus::isWindow(WindowHandle window) {
  return queryInfo(window).has_value();
}

std::uint32_t WindowBus::registerMessage(std::string_view name) {
  return registeredMessageNumber(name);
}

// Without a deadline it waits until the result comes or the connection closes, however long the
// handler takes.
std::optional<LResult> WindowBus::send(WindowHandle to, const WindowMessage& message) {
  return deliver(to, message, std::nullopt);
}

// The timeout bounds the writing and the waiting. It does not cut short a handler that runs on the
// calling thread.
std::optional<LResult> WindowBus::sendTimeout(WindowHandle to, const WindowMessage& message,
                                              std::chrono::milliseconds timeout) {
  return deliver(to, message, timeout);
}

std::optional<LResult> WindowBus::callLocal(WindowHandle to, const WindowMessage& message) {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(to);
    if (it == windows_.end()) return std::nullopt;
    window = it->second;
  }
  // mutex_ is free again at this point, because the handler may call back into the bus, which
  // locks it. A window without a handler answers 0.
  const NestedDelivery nested;
  return window->handler ? window->handler(to, message) : LResult{0};
}

// An empty result covers every failure alike: no such window, refused, peer gone or timed out.
// After a timeout the message may still be handled, as it can already be in the receiver's queue.
std::optional<LResult> WindowBus::deliver(WindowHandle to, const WindowMessage& message,
                                          std::optional<std::chrono::milliseconds> timeout) {
  if (!ready_ || to == 0) return std::nullopt;
  if (tDeliveryDepth >= kMaxNestedDelivery) {
    // Handlers that keep answering each other (a window named as its own reply window) would
    // nest until the stack ran out: the deepest send fails instead.
    if (!nestedLogged_.exchange(true))
      std::fprintf(stderr,
                   "window bus: refused a send nested %zu handlers deep (windows answering each "
                   "other without end?); further refusals are not logged\n",
                   tDeliveryDepth);
    return std::nullopt;
  }
  {
    std::unique_lock lock(mutex_);
    const auto it = windows_.find(to);
    // A window of the calling thread is called directly, ahead of messages queued for it. One that
    // belongs to another thread of this process is reached through its socket like a foreign one.
    if (it != windows_.end() && it->second->owner == std::this_thread::get_id()) {
      lock.unlock();
      return callLocal(to, message);
    }
  }
  const auto encoded = frame::encodeMessage(frame::kSend, to, message);
  if (!encoded) return std::nullopt;
  const int fd = connectTo(to, nullptr);
  if (fd < 0) return std::nullopt;
  std::optional<SteadyClock::time_point> deadline;
  if (timeout) deadline = SteadyClock::now() + *timeout;
  std::optional<LResult> result;
  if (writeAll(fd, *encoded, deadline)) {
    // A thread with windows of its own keeps running their handlers while it waits; otherwise two
    // windows sending to each other would each wait for the other. A thread without any leaves
    // eventFd_ out of the poll.
    const bool dispatching = ownsWindows();
    frame::Reader reader;
    while (!reader.complete() && !reader.failed()) {
      pollfd p[2] = {{fd, POLLIN, 0}, {eventFd_, POLLIN, 0}};
      const int r = ::poll(p, dispatching ? 2 : 1, remainingMs(deadline));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;  // timed out
      // This can run past the deadline. A reply reported by the same poll is still read
      // afterwards, since the deadline is looked at only in poll.
      if (dispatching && (p[1].revents & POLLIN)) dispatchOwn();
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!reader.readFrom(fd)) break;  // the peer went away before answering
      }
    }
    if (reader.failed()) dropFrame("malformed reply");
    if (reader.complete()) {
      frame::ResultReply reply;
      if (!frame::decodeResultReply(reader.body(), reply))
        dropFrame("malformed reply");
      else if (reply.handled)
        result = reply.result;
    }
  }
  ::close(fd);
  return result;
}

bool WindowBus::post(WindowHandle to, const WindowMessage& message) {
  if (!ready_ || to == 0) return false;
  {
    std::lock_guard lock(mutex_);
    // For a window of this bus the message is queued even if the caller owns it, so the handler
    // runs at a later dispatch and not inside post. The -1 marks that nobody waits for a result.
    if (windows_.count(to)) {
      const std::size_t size = queuedSizeOf(message);
      if (pending_.size() >= kMaxPending || pendingBytes_ + size > kMaxQueuedBytes) return false;
      pendingBytes_ += size;
      pending_.push_back(Pending{to, message, -1});
      signalEvent();
      return true;
    }
  }
  const auto encoded = frame::encodeMessage(frame::kPost, to, message);
  if (!encoded) return false;
  const int fd = connectTo(to, nullptr);
  if (fd < 0) return false;
  // True means the frame was written, not that it was handled: the receiver may still drop it when
  // its queue is full, and nothing reports that back.
  const bool ok = writeAll(fd, *encoded, SteadyClock::now() + std::chrono::seconds(2));
  ::close(fd);
  return ok;
}

// The descriptor adds signals up, so several may end in a single wake-up. That is enough, because
// dispatchOwn goes through the whole queue after one read.
void WindowBus::signalEvent() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(eventFd_, &one, sizeof one);
}

int WindowBus::dispatchPending(std::chrono::milliseconds wait) {
  // Called from a handler at the bound, it leaves the messages to the dispatch around it.
  if (!ready_ || tDeliveryDepth >= kMaxNestedDelivery) return 0;
  if (wait.count() > 0) {
    // Any signal ends the wait, even one for a window of another thread, so returning 0 before the
    // time is up is normal.
    pollfd p{eventFd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(wait.count()));
  }
  return dispatchOwn();
}

int WindowBus::dispatchOwn() {
  std::uint64_t counter = 0;
  // Reset before the queue is searched: a message queued after this read signals anew. Reading
  // after the search could swallow the signal of a message the search had missed.
  [[maybe_unused]] auto n = ::read(eventFd_, &counter, sizeof counter);
  const auto self = std::this_thread::get_id();
  int handled = 0;
  // Each round takes one message and searches from the front again. The handler runs without the
  // lock and may post, dispatch or destroy windows, so no iterator can be kept across it.
  for (;;) {
    Pending next;
    std::shared_ptr<Window> window;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.begin();
      for (; it != pending_.end(); ++it) {
        const auto w = windows_.find(it->to);
        // Any thread may take a message whose window is gone. It runs no handler, but a waiting
        // sender gets its empty reply instead of hanging.
        if (w == windows_.end() || w->second->owner == self) break;
      }
      // The read above reset eventFd_ for all threads, so it has to be signalled again while
      // messages of other owners remain.
      if (it == pending_.end()) {
        if (!pending_.empty()) signalEvent();  // left for the thread that owns them
        return handled;
      }
      next = std::move(*it);
      pending_.erase(it);
      // Descriptors in pending_ and pendingSends_ must agree, or readFrom would go on refusing
      // sends that there is room for.
      if (next.replyFd >= 0) --pendingSends_;
      pendingBytes_ -= queuedSizeOf(next.message);
      if (const auto w = windows_.find(next.to); w != windows_.end()) window = w->second;
    }
    std::optional<LResult> result;
    if (window) {
      const NestedDelivery nested;
      result = window->handler ? window->handler(next.to, next.message) : LResult{0};
      ++handled;
    }
    // MSG_DONTWAIT keeps a sender that does not read from holding up this thread. If the sender
    // has given up meanwhile, the result is simply lost.
    if (next.replyFd >= 0) {
      const auto reply = frame::encodeResult(result);
      [[maybe_unused]] auto sent =
          ::send(next.replyFd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(next.replyFd);
    }
  }
}

// The first drop of whatever kind uses up this bus's one line; exchange lets a single thread print
// it even when several drop at once.
void WindowBus::dropFrame(const char* why) {
  if (!droppedLogged_.exchange(true))
    std::fprintf(stderr, "window bus: dropped a %s from a peer (further drops are not logged)\n",
                 why);
}

void WindowBus::ioLoop() {
  epoll_event events[32];
  while (!stopping_) {
    const int n = ::epoll_wait(epollFd_, events, 32, nextTimeoutMs());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!pausedListeners_.empty() && SteadyClock::now() - pausedAt_ >= kPauseWhenOutOfFds)
      resumeListeners();
    // An event of this batch may belong to a connection closed here, so readFrom has to look its
    // descriptor up before using it.
    closeOverdueConnections();
    for (int i = 0; i < n && !stopping_; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      // Tested before the listen bit, which this all-ones tag contains too. The counter needs no
      // reading, as it is written only when the bus is being destroyed.
      if (tag == kWakeTag) continue;
      if (tag & kListenTag) {
        acceptOn(static_cast<int>(tag & 0xFFFFFFFFu),
                 static_cast<WindowHandle>((tag >> 32) & 0x7FFFFFFFu));
      } else {
        readFrom(static_cast<int>(tag));
      }
    }
  }
}

// The nearest of the pause's end and the connections' deadlines: 150 ms of pause left and a frame
// due in 1200 ms give 150. With neither, -1 sleeps until something happens.
int WindowBus::nextTimeoutMs() const {
  std::optional<SteadyClock::time_point> next;
  if (!pausedListeners_.empty()) next = pausedAt_ + kPauseWhenOutOfFds;
  for (const auto& [fd, connection] : connections_)
    if (!next || connection->deadline < *next) next = connection->deadline;
  if (!next) return -1;
  // Rounded up, so the loop never wakes just before the deadline and waits again for nothing.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void WindowBus::closeOverdueConnections() {
  const auto now = SteadyClock::now();
  // Collected first, because closeConnection erases from the map being walked.
  std::vector<int> overdue;
  for (const auto& [fd, connection] : connections_)
    if (connection->deadline <= now) overdue.push_back(fd);
  if (!overdue.empty()) dropFrame("connection that did not bring its frame in time");
  for (const int fd : overdue) closeConnection(fd);
}

void WindowBus::acceptOn(int listenFd, WindowHandle window) {
  for (;;) {
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      const auto it = windows_.find(window);
      // The window may have been destroyed since the event was reported, and its descriptor number
      // may already belong to something else, so both must match.
      if (it == windows_.end() || it->second->listenFd != listenFd) return;
      fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
        // The connection stays queued and the socket readable: watching it now would spin.
        // Look again once descriptors may have come back.
        epoll_event ev{};
        // The listener stays in the epoll set with nothing to watch for, so resumeListeners can
        // switch it on again with EPOLL_CTL_MOD.
        ev.events = 0;
        ev.data.u64 =
            kListenTag | (std::uint64_t{window} << 32) | static_cast<std::uint32_t>(listenFd);
        ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd, &ev);
        // The pause counts from the first listener put aside; later ones share its end and may
        // wait less than the full 200 ms.
        if (pausedListeners_.empty()) pausedAt_ = SteadyClock::now();
        pausedListeners_.emplace_back(listenFd, window);
        dropFrame("connection (out of descriptors; it waits)");
      }
    }
    // Usually the queue is simply empty; epoll reports the listener again when the next peer
    // connects.
    if (fd < 0) return;
    const auto peer = peerOfOurs(fd);
    if (!peer) {
      dropFrame("connection of another user");
      ::close(fd);
      continue;
    }
    const auto ofPeer = static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const auto& entry) { return entry.second->peer == *peer; }));
    // One process can hold 16 of the 64 places, so it takes at least four to fill the table.
    if (connections_.size() >= kMaxConnections || ofPeer >= kMaxConnectionsPerPeer) {
      dropFrame("connection over the limit (too many waiting for their frame)");
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->window = window;
    connection->peer = *peer;
    connection->deadline = SteadyClock::now() + kFrameTimeout;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<std::uint32_t>(fd);
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    connections_[fd] = std::move(connection);
  }
}

// Connections that queued up during the pause are reported by the next epoll_wait. If descriptors
// are still short, acceptOn pauses the listener again.
void WindowBus::resumeListeners() {
  std::lock_guard lock(mutex_);
  for (const auto& [listenFd, window] : pausedListeners_) {
    const auto it = windows_.find(window);
    if (it == windows_.end() || it->second->listenFd != listenFd) continue;  // destroyed since
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag | (std::uint64_t{window} << 32) | static_cast<std::uint32_t>(listenFd);
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd, &ev);
  }
  pausedListeners_.clear();
}

// Destroys the Connection, so a caller must not use a reference to it afterwards; readFrom copies
// the window handle out beforehand.
void WindowBus::closeConnection(int fd) {
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  connections_.erase(fd);
}

void WindowBus::readFrom(int fd) {
  const auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection& connection = *it->second;
  // The bytes gathered so far move into the reader, and takeBuffer below moves them back while the
  // frame is incomplete. A frame may thus arrive in any number of pieces.
  frame::Reader reader(std::move(connection.buffer));
  const bool open = reader.readFrom(fd);
  if (reader.failed()) {
    dropFrame("frame over the size bound");
    closeConnection(fd);
    return;
  }
  // Asked before looking at open: a peer that posts closes right after writing, so a whole frame
  // and the end of the stream can come together.
  if (!reader.complete()) {
    if (!open) {
      // A connection closed without a byte is no error: findWindow makes such probes to see
      // whether a window still listens.
      if (!reader.empty()) dropFrame("truncated frame");
      closeConnection(fd);
      return;
    }
    connection.buffer = reader.takeBuffer();
    return;
  }
  const auto body = reader.body();
  const WindowHandle window = connection.window;
  if (!body.empty() && body[0] == frame::kQuery) {
    WindowHandle asked = 0;
    if (!frame::decodeQuery(body, asked) || asked != window) {
      dropFrame("malformed query");
      closeConnection(fd);
      return;
    }
    frame::InfoReply info;
    {
      std::lock_guard lock(mutex_);
      // When the window has just been destroyed, the reply still goes out, with found left unset,
      // and queryInfo reports no window.
      if (const auto w = windows_.find(window); w != windows_.end()) {
        info.found = true;
        info.className = w->second->className;
        info.title = w->second->title;
      }
    }
    const auto reply = frame::encodeInfo(info);
    [[maybe_unused]] auto sent = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    closeConnection(fd);
    return;
  }
  std::uint8_t kind = 0;
  WindowHandle to = 0;
  WindowMessage message;
  // A frame names its window itself. It must be the one whose socket accepted the connection, as
  // for queries above.
  if (!frame::decodeMessage(body, kind, to, message) || to != window) {
    dropFrame("malformed frame");
    closeConnection(fd);
    return;
  }
  // A post expects no answer, so its descriptor is freed before queueing; a send keeps its own
  // until the result is written.
  if (kind == frame::kPost) closeConnection(fd);
  {
    std::lock_guard lock(mutex_);
    const std::size_t size = queuedSizeOf(message);
    // The same bounds as in post, plus one on waiting sends alone, because each of those also
    // holds a descriptor.
    if (pending_.size() < kMaxPending && pendingBytes_ + size <= kMaxQueuedBytes &&
        (kind != frame::kSend || pendingSends_ < kMaxPendingSends)) {
      if (kind == frame::kSend) {
        ++pendingSends_;
        // The connection now waits for the handler's result, outside the I/O loop.
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
        // Erased but not closed: the Pending made below owns the descriptor now, and dispatchOwn
        // or the destructor closes it. The frame deadline and the connection limits no longer
        // apply to it.
        connections_.erase(fd);
      }
      pendingBytes_ += size;
      pending_.push_back(Pending{to, std::move(message), kind == frame::kSend ? fd : -1});
      signalEvent();
      return;
    }
  }
  dropFrame("message for a window whose queue is full");
  // Closing tells the waiting sender at once that no result will come; a post's connection is
  // closed already.
  if (kind == frame::kSend) closeConnection(fd);
}

}  // namespace sparkwheel::platform::posix

// What the bus must survive: files in its directory that are not windows, peers that answer
// with garbage or not at all, a directory replaced while the program runs, and long runs that
// must not leak descriptors or leave threads behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <thread>

#include "platform/posix/window_bus.h"

namespace sparkwheel::platform::posix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct BusDir {
  BusDir() {
    std::string pattern = fs::temp_directory_path() / "swbusr-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BusDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::remove_all(path + ".old", ignored);
  }
  std::string path;
};

std::size_t entriesIn(const char* directory) {
  std::size_t n = 0;
  if (DIR* d = ::opendir(directory)) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Open descriptors, less the one opendir holds while counting.
std::size_t openDescriptors() {
  return entriesIn("/proc/self/fd") - 1;
}

std::size_t threadsOfThisProcess() {
  return entriesIn("/proc/self/task");
}

int listenAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket that poses as a window (handle of a live process: ours) and answers every
// connection with the given bytes, or with nothing while the connection stays open.
class FakePeer {
 public:
  FakePeer(const WindowBus& bus, WindowHandle handle, std::string answer)
      : answer_(std::move(answer)), listenFd_(listenAt(bus.socketPath(handle))) {
    if (listenFd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~FakePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : held_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
  }
  bool ok() const { return listenFd_ >= 0; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      const int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      char request[256];
      [[maybe_unused]] auto got = ::recv(fd, request, sizeof request, MSG_DONTWAIT);
      if (answer_.empty()) {
        held_.push_back(fd);  // never answers, never closes
        continue;
      }
      [[maybe_unused]] auto sent = ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  std::string answer_;
  int listenFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
};

std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

WindowHandle fakeHandle(std::uint32_t number) {
  return (static_cast<std::uint32_t>(::getpid()) << 10) | number;
}

double processCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int connectRaw(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// With the process out of descriptors a waiting connection cannot be accepted; the I/O thread
// must wait for descriptors to come back, not spin on the listening socket, and then serve.
TEST(WindowBusRobustness, OutOfDescriptorsTheBusWaitsInsteadOfSpinningAndRecovers) {
  BusDir dir;
  WindowBus bus(dir.path), other(dir.path);
  const WindowHandle window =
      bus.createWindow("TThwin", "", [](auto, const auto&) { return LResult{0}; });
  ASSERT_NE(window, 0u);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = openDescriptors() + 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::dup(0)) >= 0;) filler.push_back(fd);
  ::close(filler.back());
  filler.pop_back();
  const int waiting = connectRaw(bus.socketPath(window));  // takes the last descriptor
  const double cpuBefore = processCpuMs();
  std::this_thread::sleep_for(400ms);  // an observation window, not a synchronisation
  const double cpuSpent = processCpuMs() - cpuBefore;
  for (const int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_GE(waiting, 0);
  EXPECT_LT(cpuSpent, 200.0) << "the I/O thread spun while descriptors were out";
  WindowHandle found = 0;
  for (int i = 0; i < 50 && found == 0; ++i) found = other.findWindowByClass("TThwin");
  EXPECT_EQ(found, window);
  ::close(waiting);
}

TEST(WindowBusRobustness, FilesThatAreNotWindowsAreSkippedAndKept) {
  BusDir dir;
  WindowBus bus(dir.path);
  ASSERT_TRUE(bus.ready()) << bus.error();
  // Names of live windows (our own pid), so nothing may be taken for a dead one's leftovers.
  const std::string regular = bus.socketPath(fakeHandle(1001));
  const std::string fifo = bus.socketPath(fakeHandle(1002));
  const std::string folder = bus.socketPath(fakeHandle(1003));
  { std::ofstream(regular) << "not a socket"; }
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(fs::create_directory(folder));

  WindowBus other(dir.path);
  const WindowHandle window =
      other.createWindow("TThwin", "HamLog", [](auto, const auto&) { return LResult{5}; });
  ASSERT_NE(window, 0u);
  EXPECT_EQ(bus.findWindowByClass("TThwin"), window);
  EXPECT_EQ(bus.findWindowByTitle("Nothing"), 0u);
  for (const WindowHandle h : {fakeHandle(1001), fakeHandle(1002), fakeHandle(1003)}) {
    EXPECT_FALSE(bus.isWindow(h));
    EXPECT_EQ(bus.sendTimeout(h, WindowMessage{}, 1000ms), std::nullopt);
    EXPECT_FALSE(bus.post(h, WindowMessage{}));
  }
  EXPECT_TRUE(fs::exists(regular) && fs::exists(fifo) && fs::is_directory(folder));
}

// Peers that pose as windows and answer queries and sends with garbage, an endless length or
// nothing: discovery skips them within its bounds, sends end without a result.
TEST(WindowBusRobustness, PeersThatAnswerWithGarbageOrNothingAreSkipped) {
  BusDir dir;
  WindowBus bus(dir.path);
  ASSERT_TRUE(bus.ready()) << bus.error();
  const struct {
    const char* what;
    std::string answer;
  } cases[] = {
      {"garbage", "\x05\x00\x00\x00zzzzz"},
      {"huge length", le32(0xFFFFFFF0u) + "x"},
      {"length, then closed", le32(64) + "abc"},
      {"an info frame whose class runs past it", le32(7) + "\x83\x00" + le32(1000) + "T"},
      {"silence", ""},
  };
  std::vector<std::unique_ptr<FakePeer>> peers;
  std::uint32_t number = 900;
  for (const auto& c : cases) {
    peers.push_back(std::make_unique<FakePeer>(bus, fakeHandle(++number), c.answer));
    ASSERT_TRUE(peers.back()->ok()) << c.what;
  }
  WindowBus other(dir.path);
  std::atomic<bool> stop{false};
  std::promise<WindowHandle> made;
  std::thread owner([&] {
    made.set_value(
        other.createWindow("Real", "Real", [](auto, const auto&) { return LResult{3}; }));
    while (!stop) other.dispatchPending(10ms);
  });
  const WindowHandle window = made.get_future().get();
  EXPECT_EQ(bus.findWindowByClass("Real"), window);
  number = 900;
  for (const auto& c : cases) {
    const WindowHandle h = fakeHandle(++number);
    EXPECT_FALSE(bus.isWindow(h)) << c.what;
    EXPECT_EQ(bus.sendTimeout(h, WindowMessage{}, 300ms), std::nullopt) << c.what;
  }
  EXPECT_EQ(bus.sendTimeout(window, WindowMessage{}, 2000ms), LResult{3});
  stop = true;
  owner.join();
}

// A bus directory removed, or replaced by one that others can enter, while the bus runs: the
// bus refuses to work in the replacement rather than expose its windows there.
TEST(WindowBusRobustness, ADirectorySwappedUnderTheBusIsRefused) {
  BusDir dir;
  WindowBus bus(dir.path);
  ASSERT_TRUE(bus.ready()) << bus.error();
  const WindowHandle before =
      bus.createWindow("Console", "Sparkwheel", [](auto, const auto&) { return LResult{0}; });
  ASSERT_NE(before, 0u);
  fs::rename(dir.path, dir.path + ".old");
  ASSERT_EQ(::mkdir(dir.path.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  EXPECT_EQ(bus.createWindow("Console", "Second", [](auto, const auto&) { return LResult{0}; }),
            0u);
  EXPECT_EQ(entriesIn(dir.path.c_str()), 0u);  // nothing of ours in the open directory

  // A private directory again (the desktop session restarted it): the bus works there.
  fs::remove(dir.path);
  ASSERT_EQ(::mkdir(dir.path.c_str(), 0700), 0);
  WindowBus other(dir.path);
  const WindowHandle after =
      bus.createWindow("Console", "Third", [](auto, const auto&) { return LResult{0}; });
  EXPECT_NE(after, 0u);
  EXPECT_EQ(other.findWindowByTitle("Third"), after);
}

// Each send waiting for its window's owner holds a connection; an owner that stops
// dispatching must not let a busy peer run the process out of descriptors.
TEST(WindowBusRobustness, SendsWaitingForAnOwnerThatDoesNotDispatchHoldBoundedDescriptors) {
  BusDir dir;
  WindowBus hung(dir.path), peer(dir.path);
  std::atomic<int> handled{0};
  const WindowHandle window = hung.createWindow("Console", "", [&](auto, const auto&) {
    ++handled;
    return LResult{0};
  });
  ASSERT_NE(window, 0u);
  const std::size_t before = openDescriptors();
  for (int i = 0; i < 600; ++i)
    EXPECT_EQ(peer.sendTimeout(window, WindowMessage{}, 2ms), std::nullopt);
  EXPECT_LT(openDescriptors(), before + 200);
  // The owner comes back: what was kept is handled, and the bus serves again.
  hung.dispatchPending();
  EXPECT_GT(handled.load(), 0);
  EXPECT_LE(openDescriptors(), before + 2);
  ASSERT_TRUE(peer.post(window, WindowMessage{}));
  const int seen = handled.load();
  for (int i = 0; i < 100 && handled == seen; ++i) hung.dispatchPending(100ms);
  EXPECT_EQ(handled.load(), seen + 1);
}

// Waits (bounded) until the bus closes a connection it was given.
bool closedByTheBus(int fd, std::chrono::milliseconds guard = 20s) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(guard.count())) != 1) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// A window served by its own thread until the end of the test.
class ServedWindow {
 public:
  ServedWindow(const std::string& dir, WindowMessages::Handler handler) : bus_(dir) {
    std::promise<WindowHandle> made;
    auto future = made.get_future();
    thread_ = std::thread([&] {
      made.set_value(bus_.createWindow("TThwin", "", std::move(handler)));
      while (!stop_) bus_.dispatchPending(10ms);
    });
    handle_ = future.get();
  }
  ~ServedWindow() {
    stop_ = true;
    thread_.join();
  }
  WindowHandle handle() const { return handle_; }

 private:
  WindowBus bus_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  WindowHandle handle_ = 0;
};

// A connection that never finishes its frame (nothing at all, or a frame cut short) holds a
// slot of the window only for a while: the bus closes it.
TEST(WindowBusRobustness, AConnectionThatNeverCompletesItsFrameIsClosed) {
  BusDir dir;
  WindowBus bus(dir.path);
  const WindowHandle window =
      bus.createWindow("TThwin", "", [](auto, const auto&) { return LResult{0}; });
  ASSERT_NE(window, 0u);
  const int silent = connectRaw(bus.socketPath(window));
  const int partial = connectRaw(bus.socketPath(window));
  ASSERT_GE(silent, 0);
  ASSERT_GE(partial, 0);
  const std::string start = le32(26) + "\x01";  // a send frame's length and kind, then nothing
  ASSERT_EQ(::send(partial, start.data(), start.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(start.size()));
  EXPECT_TRUE(closedByTheBus(silent));
  EXPECT_TRUE(closedByTheBus(partial));
  ::close(silent);
  ::close(partial);
}

// Another process (a child) opens more connections than a window takes at once and never
// writes on them: the window still answers everyone else at once, not only after time-outs.
TEST(WindowBusRobustness, OneProcessHoldingIdleConnectionsDoesNotLockOutTheOthers) {
  BusDir dir;
  ServedWindow served(dir.path, [](auto, const auto& m) { return static_cast<LResult>(m.lParam); });
  ASSERT_NE(served.handle(), 0u);
  WindowBus me(dir.path);
  const std::string path = me.socketPath(served.handle());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the parent has threads.
    ::close(ready[0]);
    ::close(release[1]);
    for (int i = 0; i < 80; ++i) connectRaw(path);
    const char one = 1;
    [[maybe_unused]] auto w = ::write(ready[1], &one, 1);
    char c;
    [[maybe_unused]] auto r = ::read(release[0], &c, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  pollfd p{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  WindowMessage m;
  m.lParam = 77;
  // Well inside the time-out of idle connections: only a limit per peer lets this through.
  EXPECT_EQ(me.sendTimeout(served.handle(), m, 500ms), LResult{77});
  EXPECT_NE(me.findWindowByClass("TThwin"), 0u);
  ::close(release[1]);
  ::close(ready[0]);
  ::waitpid(child, nullptr, 0);
}

// Messages waiting for an owner that is busy are bounded by their bytes, not only by their
// number: sends and posts past the bound are refused as with a full queue, and what was
// taken is handled once the owner comes back.
TEST(WindowBusRobustness, TheQueueOfABusyOwnerIsBoundedByBytes) {
  BusDir dir;
  WindowBus busy(dir.path), peer(dir.path);
  std::atomic<int> handled{0};
  std::latch release(1);
  std::promise<WindowHandle> made;
  std::thread owner([&] {
    made.set_value(busy.createWindow("Console", "", [&](auto, const auto&) {
      ++handled;
      return LResult{1};
    }));
    release.wait();
    while (busy.queuedBytes() > 0) busy.dispatchPending(10ms);
  });
  const WindowHandle window = made.get_future().get();
  ASSERT_NE(window, 0u);
  WindowMessage big;
  big.message = kWmCopyData;
  big.copyData = CopyData{1, std::vector<std::uint8_t>(kMaxFrameBytes - 100, 'x')};
  const int kSends = static_cast<int>(kMaxQueuedBytes / (kMaxFrameBytes - 100)) + 8;

  // One send at a time, each either refused (it returns) or queued (it waits for the owner).
  std::vector<std::optional<LResult>> results(static_cast<std::size_t>(kSends));
  std::vector<std::atomic<bool>> returned(static_cast<std::size_t>(kSends));
  std::vector<std::thread> senders;
  for (int i = 0; i < kSends; ++i) {
    const std::size_t before = busy.queuedBytes();
    const auto k = static_cast<std::size_t>(i);
    senders.emplace_back([&, k] {
      results[k] = peer.sendTimeout(window, big, 60s);
      returned[k] = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!returned[k] && busy.queuedBytes() == before &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(returned[k] || busy.queuedBytes() > before) << "send " << i << " never settled";
    EXPECT_LE(busy.queuedBytes(), kMaxQueuedBytes);
  }
  // The owner's own thread posting to its window meets the same bound.
  EXPECT_FALSE(busy.post(window, big));
  release.count_down();
  for (auto& s : senders) s.join();
  owner.join();
  int answered = 0;
  for (const auto& r : results) answered += r == LResult{1};
  EXPECT_EQ(answered, handled.load());
  EXPECT_GT(answered, 0);
  EXPECT_LE(static_cast<std::size_t>(answered) * (kMaxFrameBytes - 100), kMaxQueuedBytes);
  EXPECT_LT(answered, kSends);
}

// A window whose handler sends to itself (a reply addressed to the requester's own window)
// would nest until the stack runs out: nested delivery is bounded, and the deepest send fails.
TEST(WindowBusRobustness, AHandlerSendingToItsOwnWindowIsStoppedAtTheDepthBound) {
  BusDir dir;
  WindowBus bus(dir.path);
  int depth = 0, deepest = 0;
  WindowHandle window = 0;
  std::optional<LResult> innermost = 0;
  window = bus.createWindow("TThwin", "", [&](WindowHandle self, const WindowMessage& m) {
    ++depth;
    deepest = std::max(deepest, depth);
    LResult result = 1;
    if (depth < 1000) {  // the test's own guard: a missing bound fails here, not by a crash
      const auto nested = bus.send(self, m);
      if (!nested) innermost = std::nullopt;
      result = nested.value_or(0) + 1;
    }
    --depth;
    return result;
  });
  ASSERT_NE(window, 0u);
  const auto outer = bus.send(window, WindowMessage{});
  EXPECT_EQ(deepest, static_cast<int>(kMaxNestedDelivery));
  EXPECT_EQ(innermost, std::nullopt);
  EXPECT_EQ(outer, LResult{static_cast<LResult>(kMaxNestedDelivery)});
  // And the bus is not left stuck at the bound.
  deepest = 0;
  EXPECT_EQ(bus.send(window, WindowMessage{}), outer);
  EXPECT_EQ(deepest, static_cast<int>(kMaxNestedDelivery));
}

TEST(WindowBusRobustness, ManyExchangesLeaveNoDescriptorAndNoThreadBehind) {
  BusDir dir;
  const std::size_t fdsBefore = openDescriptors();
  const std::size_t threadsBefore = threadsOfThisProcess();
  {
    WindowBus server(dir.path), client(dir.path);
    std::atomic<int> seen{0};
    std::atomic<bool> stop{false};
    std::promise<WindowHandle> made;
    std::thread owner([&] {
      made.set_value(server.createWindow("TThwin", "", [&](auto, const auto&) {
        ++seen;
        return LResult{1};
      }));
      while (!stop) server.dispatchPending(10ms);
    });
    const WindowHandle window = made.get_future().get();
    for (int i = 0; i < 300; ++i) {
      WindowMessage m;
      m.message = kWmCopyData;
      m.copyData = CopyData{std::uint64_t(i), {1, 2, 3}};
      ASSERT_EQ(client.sendTimeout(window, m, 5000ms), LResult{1}) << i;
      ASSERT_TRUE(client.post(window, m)) << i;
      ASSERT_EQ(client.findWindowByClass("TThwin"), window) << i;
      EXPECT_EQ(client.sendTimeout(window + 1, m, 100ms), std::nullopt);  // no such window
    }
    for (int i = 0; i < 500 && seen < 600; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(seen.load(), 600);
    stop = true;
    owner.join();
    EXPECT_LE(openDescriptors(), fdsBefore + 20);  // the buses' own, not one per exchange
  }
  EXPECT_EQ(openDescriptors(), fdsBefore);
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
}

}  // namespace
}  // namespace sparkwheel::platform::posix

// Two buses in one process stand for two programs: each has its own owner thread, and every
// message between them crosses a real socket.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "platform/posix/window_bus.h"

namespace sparkwheel::platform::posix {
namespace {

using namespace std::chrono_literals;

struct BusDir {
  BusDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "swbus-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BusDir() { std::filesystem::remove_all(path); }
  operator const std::string&() const { return path; }
  std::string path;
};

WindowMessage copyData(std::uint64_t command, std::string_view bytes = {}) {
  WindowMessage m;
  m.message = kWmCopyData;
  m.copyData = CopyData{command, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  return m;
}

// A program with one window served by its own thread until stop().
class Peer {
 public:
  Peer(const std::string& dir, std::string className, WindowMessages::Handler handler) : bus_(dir) {
    std::promise<WindowHandle> made;
    auto ready = made.get_future();
    thread_ = std::thread([&, className, handler = std::move(handler)]() mutable {
      made.set_value(bus_.createWindow(className, className + " title", std::move(handler)));
      while (!stop_) {
        pollfd p{bus_.eventFd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        bus_.dispatchPending();
      }
    });
    handle_ = ready.get();
  }
  ~Peer() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  WindowBus& bus() { return bus_; }
  WindowHandle handle() const { return handle_; }

 private:
  WindowBus bus_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  WindowHandle handle_ = 0;
};

TEST(WindowBusThreaded, SendReturnsTheHandlersResultAndCarriesThePayload) {
  const BusDir dir;
  std::atomic<std::uint64_t> seenCommand{0};
  std::string seenBytes;  // written by the peer's thread before its handler returns
  Peer peer(dir, "TThwin", [&](WindowHandle, const WindowMessage& m) -> LResult {
    if (!m.copyData) return -1;
    seenBytes.assign(m.copyData->bytes.begin(), m.copyData->bytes.end());
    seenCommand = m.copyData->dwData;
    return static_cast<LResult>(m.wParam + 1);
  });
  ASSERT_NE(peer.handle(), 0u);

  WindowBus me(dir);
  auto message = copyData(196609, "JA1ABC");
  message.wParam = 41;
  EXPECT_EQ(me.send(peer.handle(), message), LResult{42});
  EXPECT_EQ(seenCommand.load(), 196609u);
  EXPECT_EQ(seenBytes, "JA1ABC");

  WindowMessage text;
  text.message = kWmSetText;
  text.text = std::string("<CALL:6>JA1ABC0");
  EXPECT_EQ(me.sendTimeout(peer.handle(), text, 2000ms), LResult{-1});
}

TEST(WindowBusThreaded, AReplySentBackDuringTheRequestArrivesBeforeTheRequestReturns) {
  const BusDir dir;
  WindowBus other(dir);
  std::atomic<bool> stop{false};
  std::promise<WindowHandle> made;
  std::thread serving([&] {
    made.set_value(
        other.createWindow("TThwin", "", [&](WindowHandle self, const WindowMessage& m) -> LResult {
          if (!m.copyData || m.copyData->dwData != 101) return 0;
          auto reply = copyData(101, std::string("JA1ABC\0", 7));
          reply.wParam = self;
          return other.send(static_cast<WindowHandle>(m.wParam), reply).value_or(-5) + 100;
        }));
    while (!stop) other.dispatchPending(20ms);
  });
  const WindowHandle hamlog = made.get_future().get();

  WindowBus me(dir);
  std::string replyText;
  int repliesWhileWaiting = 0;
  bool waiting = false;
  const WindowHandle console =
      me.createWindow("Console", "Sparkwheel", [&](WindowHandle, const WindowMessage& m) {
        if (m.copyData && waiting) {
          ++repliesWhileWaiting;
          replyText.assign(m.copyData->bytes.begin(), m.copyData->bytes.end());
        }
        return LResult{7};
      });
  auto request = copyData(101);
  request.wParam = console;
  waiting = true;
  const auto result = me.send(hamlog, request);
  waiting = false;
  EXPECT_EQ(result, LResult{107});  // the reply's own result came back to the peer
  EXPECT_EQ(repliesWhileWaiting, 1);
  EXPECT_EQ(replyText, std::string("JA1ABC\0", 7));
  stop = true;
  serving.join();
}

TEST(WindowBusThreaded, SendTimeoutGivesUpOnAReceiverThatNeverDispatches) {
  const BusDir dir;
  WindowBus hung(dir);
  std::latch release(1);
  std::promise<WindowHandle> made;
  std::thread owner([&] {
    made.set_value(hung.createWindow(
        "Hung", "", [](WindowHandle, const WindowMessage&) { return LResult{1}; }));
    release.wait();  // owns the window but never looks at its messages
  });
  const WindowHandle target = made.get_future().get();
  WindowBus me(dir);
  EXPECT_EQ(me.sendTimeout(target, copyData(23), 10ms), std::nullopt);
  // Discovery does not depend on the owner either: the bus answers for its windows.
  EXPECT_EQ(me.findWindowByClass("Hung"), target);
  release.count_down();
  owner.join();
}

TEST(WindowBusThreaded, ThreadsThatOwnNoWindowSendWhileTheOwnerDispatches) {
  const BusDir dir;
  WindowBus console(dir);
  std::atomic<int> handled{0};
  const WindowHandle window =
      console.createWindow("Console", "", [&](WindowHandle, const WindowMessage& m) {
        ++handled;
        return static_cast<LResult>(m.lParam * 2);
      });
  ASSERT_NE(window, 0u);
  constexpr int kThreads = 4, kEach = 25;
  std::atomic<int> wrong{0}, done{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        WindowMessage m;
        m.message = 0xC123;
        m.lParam = t * 1000 + i;
        if (console.sendTimeout(window, m, 5000ms) != m.lParam * 2) ++wrong;
      }
      ++done;
    });
  }
  while (done < kThreads) console.dispatchPending(20ms);
  for (auto& s : senders) s.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(handled.load(), kThreads * kEach);
}

TEST(WindowBusThreaded, PostReturnsAtOnceAndTheOwnersEventFdWakes) {
  const BusDir dir;
  WindowBus receiver(dir);
  std::vector<std::int64_t> got;
  const WindowHandle window =
      receiver.createWindow("Logger32Class", "Logger32", [&](WindowHandle, const WindowMessage& m) {
        got.push_back(m.lParam);
        return LResult{0};
      });
  WindowBus sender(dir);
  std::thread poster([&] {
    for (int i = 1; i <= 3; ++i) {
      WindowMessage m;
      m.message = registeredMessageNumber("Logger32 1");
      m.lParam = i;
      EXPECT_TRUE(sender.post(window, m));
    }
  });
  poster.join();  // every post returned though nobody has dispatched yet
  EXPECT_TRUE(got.empty());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (got.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{receiver.eventFd(), POLLIN, 0};
    if (::poll(&p, 1, 1000) == 1) receiver.dispatchPending();
  }
  EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2, 3}));
}

// Two programs whose handlers answer every message by sending one back: each send waits and
// serves the other's nested send, so the nesting grows on both threads until the bound stops
// it. Every send then completes, outermost last.
TEST(WindowBusThreaded, SendsBouncingBetweenTwoProgramsStopAtTheDepthBound) {
  const BusDir dir;
  std::atomic<int> hops{0};
  std::atomic<WindowHandle> mine{0};
  std::atomic<WindowBus*> theirBus{nullptr};
  // The test's own guard (1000 hops): a missing bound fails the test, not the stack.
  Peer peer(dir, "Other", [&](WindowHandle, const WindowMessage& m) -> LResult {
    return ++hops > 1000 ? 0 : theirBus.load()->send(mine, m).value_or(0) + 1;
  });
  theirBus = &peer.bus();  // before anything is sent to it
  WindowBus me(dir);
  const WindowHandle theirs = peer.handle();
  mine = me.createWindow("Mine", "", [&](WindowHandle, const WindowMessage& m) -> LResult {
    return ++hops > 1000 ? 0 : me.send(theirs, m).value_or(0) + 1;
  });
  ASSERT_NE(mine.load(), 0u);
  const auto result = me.send(theirs, WindowMessage{});
  // The peer's handlers nest one deeper than ours: its deepest one is refused its send.
  EXPECT_EQ(hops.load(), 2 * static_cast<int>(kMaxNestedDelivery) - 1);
  EXPECT_EQ(result, LResult{hops.load()});
  peer.stop();
}

// A peer that takes the request and goes away without answering.
TEST(WindowBusThreaded, APeerThatVanishesMidSendEndsTheExchangeWithNoResult) {
  const BusDir dir;
  WindowBus me(dir);
  const WindowHandle fake = (static_cast<std::uint32_t>(::getpid()) << 10) | 1022;
  const std::string path = me.socketPath(fake);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  std::atomic<std::size_t> readBytes{0};
  std::thread peer([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    readBytes = n > 0 ? static_cast<std::size_t>(n) : 0;
    ::close(fd);
  });
  EXPECT_EQ(me.send(fake, copyData(101)), std::nullopt);  // no time-out: the close ends it
  peer.join();
  EXPECT_GT(readBytes.load(), 4u);
  ::close(listener);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace sparkwheel::platform::posix

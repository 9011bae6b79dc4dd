// Window messages between the processes of one user, over Unix sockets in a private
// directory. Every window is a listening socket named after its handle; one I/O thread per bus
// accepts connections, answers class/title queries itself and queues messages for the thread
// that owns the window, which runs them in dispatchPending (or while it waits in send).
// docs/window-messages.md describes the wire format for other programs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_messages.h"

namespace sparkwheel::platform::posix {

// The largest frame a peer may send or that we accept (its length field included).
inline constexpr std::size_t kMaxFrameBytes = 1u << 20;
// What the messages waiting for their owners may take in all: a busy owner must not let
// peers fill the memory of the process (16 frames of the largest size).
inline constexpr std::size_t kMaxQueuedBytes = 16u << 20;
// How deep handlers may nest on one thread (a handler that sends, whose receiver sends back,
// and so on); a send that would go deeper fails at once instead of running out of stack.
inline constexpr std::size_t kMaxNestedDelivery = 16;

// The stable number of a registered message name: FNV-1a (32 bit) of the name's bytes,
// folded into 0xC000..0xFFFF. Every process that speaks the bus computes the same.
std::uint32_t registeredMessageNumber(std::string_view name);

// The directory of the bus: $SPARKWHEEL_BUS_DIR, else $XDG_RUNTIME_DIR/sparkwheel, else
// /tmp/sparkwheel-<uid>.
std::string defaultBusDirectory();

class WindowBus final : public WindowMessages {
 public:
  // directory empty: defaultBusDirectory(). The directory is created (mode 0700) when
  // missing; one that is not ours or open to others is refused, and then no window can be
  // made or found (ready() is false and error() says why).
  explicit WindowBus(std::string directory = {});
  ~WindowBus() override;
  WindowBus(const WindowBus&) = delete;
  WindowBus& operator=(const WindowBus&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  const std::string& directory() const { return directory_; }

  WindowHandle createWindow(std::string_view className, std::string_view title,
                            Handler handler) override;
  void destroyWindow(WindowHandle window) override;
  void setTitle(WindowHandle window, std::string_view title) override;
  WindowHandle findWindowByClass(std::string_view className) override;
  WindowHandle findWindowByTitle(std::string_view title) override;
  bool isWindow(WindowHandle window) override;
  std::uint32_t registerMessage(std::string_view name) override;
  std::optional<LResult> send(WindowHandle to, const WindowMessage& message) override;
  std::optional<LResult> sendTimeout(WindowHandle to, const WindowMessage& message,
                                     std::chrono::milliseconds timeout) override;
  bool post(WindowHandle to, const WindowMessage& message) override;
  int eventFd() const override { return eventFd_; }
  int dispatchPending(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) override;

  // The socket path of a handle in this bus's directory.
  std::string socketPath(WindowHandle window) const;
  // What the messages waiting for this process's windows take (at most kMaxQueuedBytes).
  std::size_t queuedBytes() const;

 private:
  struct Window;
  struct Connection;
  struct Pending {
    WindowHandle to = 0;
    WindowMessage message;
    int replyFd = -1;  // -1 for a posted message
  };
  struct Info {
    std::string className, title;
  };

  std::optional<LResult> deliver(WindowHandle to, const WindowMessage& message,
                                 std::optional<std::chrono::milliseconds> timeout);
  std::optional<LResult> callLocal(WindowHandle to, const WindowMessage& message);
  std::optional<Info> queryInfo(WindowHandle window);
  WindowHandle findWindow(bool byClass, std::string_view wanted);
  int connectTo(WindowHandle window, bool* stale);
  bool ownsWindows() const;
  int dispatchOwn();
  void signalEvent();
  void ioLoop();
  void acceptOn(int listenFd, WindowHandle window);
  void readFrom(int fd);
  void closeConnection(int fd);
  void closeOverdueConnections();
  int nextTimeoutMs() const;
  void dropFrame(const char* why);

  std::string directory_;
  bool ready_ = false;
  std::string error_;
  int eventFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;

  mutable std::mutex mutex_;  // windows_, pending_, pendingSends_, nextWindow_
  std::map<WindowHandle, std::shared_ptr<Window>> windows_;
  std::deque<Pending> pending_;
  std::size_t pendingSends_ = 0;  // entries of pending_ that hold a reply connection
  std::size_t pendingBytes_ = 0;  // what the entries of pending_ take
  std::uint32_t nextWindow_ = 1;

  std::map<int, std::unique_ptr<Connection>> connections_;  // I/O thread only
  // Listening sockets not watched while the process is out of descriptors (I/O thread only).
  std::vector<std::pair<int, WindowHandle>> pausedListeners_;
  std::chrono::steady_clock::time_point pausedAt_;
  void resumeListeners();
  std::atomic<bool> stopping_{false};
  std::atomic<bool> droppedLogged_{false};
  std::atomic<bool> nestedLogged_{false};
  std::thread ioThread_;
};

}  // namespace sparkwheel::platform::posix

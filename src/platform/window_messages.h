// Window messages between programs of one user's desktop: HamLog, Logger32 and the keyer
// library's status callback speak them. A window has a class name and a title; a handle is a
// 32-bit number that any process on the bus can address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparkwheel::platform {

using WindowHandle = std::uint32_t;  // 0 is no window
using LResult = std::intptr_t;

inline constexpr std::uint32_t kWmSetText = 12;   // payload: text
inline constexpr std::uint32_t kWmCopyData = 74;  // payload: copy data

struct CopyData {
  std::uint64_t dwData = 0;
  std::vector<std::uint8_t> bytes;  // cbData is its size
};

struct WindowMessage {
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::optional<CopyData> copyData;  // with kWmCopyData
  std::optional<std::string> text;   // with kWmSetText (bytes as given)
};

class WindowMessages {
 public:
  // Runs on the thread that owns the window; its result is the sender's result.
  using Handler = std::function<LResult(WindowHandle self, const WindowMessage&)>;

  virtual ~WindowMessages() = default;

  // A window of this process; its handler runs while the owner dispatches (dispatchPending or
  // while that thread waits in send). 0 when the window could not be made.
  virtual WindowHandle createWindow(std::string_view className, std::string_view title,
                                    Handler handler) = 0;
  virtual void destroyWindow(WindowHandle window) = 0;
  virtual void setTitle(WindowHandle window, std::string_view title) = 0;

  // The first window of any process with this class (or this exact title); 0 when none.
  virtual WindowHandle findWindowByClass(std::string_view className) = 0;
  virtual WindowHandle findWindowByTitle(std::string_view title) = 0;
  virtual bool isWindow(WindowHandle window) = 0;

  // The number of a registered message name: the same in every process, 0xC000..0xFFFF.
  virtual std::uint32_t registerMessage(std::string_view name) = 0;

  // Delivers and waits for the receiver's result; nullopt when the window is gone or the
  // exchange failed. While waiting, sends addressed to this thread's windows are dispatched.
  virtual std::optional<LResult> send(WindowHandle to, const WindowMessage& message) = 0;
  // As send, giving up (nullopt) when the receiver has not answered within timeout.
  virtual std::optional<LResult> sendTimeout(WindowHandle to, const WindowMessage& message,
                                             std::chrono::milliseconds timeout) = 0;
  // Queues the message for the receiver and returns at once.
  virtual bool post(WindowHandle to, const WindowMessage& message) = 0;

  // A descriptor that becomes readable when messages wait for this process's windows, and
  // the call that handles them; an event loop watches the one and calls the other.
  virtual int eventFd() const = 0;
  virtual int dispatchPending(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) = 0;
};

}  // namespace sparkwheel::platform

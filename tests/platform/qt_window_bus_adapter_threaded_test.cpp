// The window bus in the Qt event loop: a message another process sends to one of our windows
// is handled on the UI thread while its loop runs, with nothing else calling the bus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/window_bus.h"
#include "platform/qt/qt_window_bus_adapter.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform::qt {
namespace {

using namespace std::chrono_literals;
using sparkwheel::testing::processEventsUntil;

struct BusDir {
  BusDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "swbus-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BusDir() { std::filesystem::remove_all(path); }
  std::string path;
};

TEST(QtWindowBusAdapter, MessagesForOurWindowsAreHandledOnTheUiThreadByItsLoop) {
  BusDir dir;
  ASSERT_FALSE(dir.path.empty());
  posix::WindowBus bus(dir.path);
  ASSERT_TRUE(bus.ready()) << bus.error();
  QtWindowBusAdapter adapter(bus);
  ASSERT_TRUE(adapter.watching());

  const auto uiThread = std::this_thread::get_id();
  std::atomic<bool> offThread{false};
  std::string text;  // the UI thread's
  const WindowHandle window =
      bus.createWindow("hWndSparkwheel", "Sparkwheel", [&](WindowHandle, const WindowMessage& m) {
        if (std::this_thread::get_id() != uiThread) offThread = true;
        if (m.text) text = *m.text;
        return static_cast<LResult>(m.wParam * 2);
      });
  ASSERT_NE(window, 0u);

  // Another program: it finds the window by its class, sends and waits for the answer, then
  // posts a text.
  std::atomic<bool> done{false};
  std::optional<LResult> answer;
  bool posted = false;
  std::thread peer([&] {
    posix::WindowBus other(dir.path);
    const WindowHandle found = other.findWindowByClass("hWndSparkwheel");
    WindowMessage message;
    message.message = other.registerMessage("Sparkwheel test");
    message.wParam = 21;
    if (found != 0) answer = other.sendTimeout(found, message, 30s);
    WindowMessage setText;
    setText.message = kWmSetText;
    setText.text = "JA1ABC";
    posted = found != 0 && other.post(found, setText);
    done = true;
  });
  EXPECT_TRUE(processEventsUntil([&] { return done.load(); }));
  peer.join();
  EXPECT_EQ(answer, std::optional<LResult>(42));
  EXPECT_TRUE(posted);
  EXPECT_TRUE(processEventsUntil([&] { return text == "JA1ABC"; }));
  EXPECT_FALSE(offThread);
  bus.destroyWindow(window);
}

}  // namespace
}  // namespace sparkwheel::platform::qt

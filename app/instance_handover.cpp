/*
 * Passes a file path from a second start to the running program as a copy-data message, and queues
 * its opening there. Both sides must agree on the window class, the tag and the answer 1, which
 * alone counts as taken. The receiver answers before the open runs, so HandedOver does not tell
 * whether the file could be opened.
 */
#include "app/instance_handover.h"

#include <QMetaObject>
#include <QTimer>
#include <filesystem>

#include "app/main_frame.h"

namespace sparkwheel::app {

HandOverResult handOverFile(platform::WindowMessages& bus, const std::string& path,
                            std::chrono::milliseconds timeout) {
  const platform::WindowHandle running = bus.findWindowByClass(MainFrame::kWindowClass);
  if (running == 0) return HandOverResult::NoneRunning;
  // Made absolute on this side because the running program may have another working folder; if
  // that fails, the path goes as given.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::string full = ec ? path : absolute.lexically_normal().string();
  platform::WindowMessage message;
  message.message = platform::kWmCopyData;
  message.copyData = platform::CopyData{kOpenFileTag, {full.begin(), full.end()}};
  const std::optional<platform::LResult> answer = bus.sendTimeout(running, message, timeout);
  return answer && *answer == 1 ? HandOverResult::HandedOver : HandOverResult::Failed;
}

MainWindowOnBus::MainWindowOnBus(platform::WindowMessages& bus, const std::string& title,
                                 std::function<void(const std::string&)> onFile)
    : bus_(bus), onFile_(std::move(onFile)) {
  window_ = bus_.createWindow(
      MainFrame::kWindowClass, title,
      [this](platform::WindowHandle, const platform::WindowMessage& m) -> platform::LResult {
        // Anything but a tagged, non-empty message is answered 0, which handOverFile reports as
        // Failed.
        if (m.message != platform::kWmCopyData || !m.copyData ||
            m.copyData->dwData != kOpenFileTag || m.copyData->bytes.empty()) {
          return 0;
        }
        std::string path(m.copyData->bytes.begin(), m.copyData->bytes.end());
        // Answered at once; the open (and any dialog it shows) runs afterwards on the UI
        // thread, so the second start is not held while the operator answers a prompt.
        QTimer::singleShot(0, &context_, [this, path] {
          if (onFile_) onFile_(path);
        });
        return 1;
      });
}

// The window goes first, while onFile_ and context_, which its handler uses, still exist;
// destroying context_ then drops opens still queued.
MainWindowOnBus::~MainWindowOnBus() {
  if (window_ != 0) bus_.destroyWindow(window_);
}

void MainWindowOnBus::setTitle(const std::string& title) {
  if (window_ != 0) bus_.setTitle(window_, title);
}

}  // namespace sparkwheel::app

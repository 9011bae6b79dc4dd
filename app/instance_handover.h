// One running Sparkwheel per desktop session takes the files the desktop opens with it: a
// second start that is given a file hands it to the running program over the window bus and
// exits, and the running program opens it as File > Open does and comes to the front.
//
// The running program's main window is a window of class "hWndSparkwheel" on the bus, so
// other programs find Sparkwheel by that class as they would on the desktop the program
// comes from; the hand-over is a copy-data message to it.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <string>

#include "platform/window_messages.h"

namespace sparkwheel::app {

// The copy-data tag of a hand-over: its bytes are the file's absolute path (UTF-8).
inline constexpr std::uint64_t kOpenFileTag = 0x5350574Cu;  // "SPWL"

enum class HandOverResult {
  NoneRunning,  // no running program: this start goes on
  HandedOver,   // the running program took the file: this start exits
  Failed,       // a running program did not answer: this start goes on
};

// The second start's side: the file (made absolute against the working folder) to the
// running program's window, waiting at most `timeout` for its answer.
HandOverResult handOverFile(platform::WindowMessages& bus, const std::string& path,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The running program's side: its main window on the bus.
class MainWindowOnBus {
 public:
  // onFile runs on the UI thread for every file handed over (after the bus handler has
  // answered the sender, so it may show dialogs). title: the window's title on the bus.
  MainWindowOnBus(platform::WindowMessages& bus, const std::string& title,
                  std::function<void(const std::string& path)> onFile);
  ~MainWindowOnBus();
  MainWindowOnBus(const MainWindowOnBus&) = delete;
  MainWindowOnBus& operator=(const MainWindowOnBus&) = delete;

  platform::WindowHandle handle() const { return window_; }
  void setTitle(const std::string& title);

 private:
  platform::WindowMessages& bus_;
  std::function<void(const std::string&)> onFile_;
  platform::WindowHandle window_ = 0;
  QObject context_;  // the queued opens go with the window
};

}  // namespace sparkwheel::app

// The console's window timer (id 1, the Logger32 search) on a QTimer of the UI thread.
//
// start() and stop() may be called from any thread; off the UI thread they are carried over
// by a UiWake, without waiting. The last call made wins, whichever thread made
// it: every call records what the timer should be, and applying that record twice changes
// nothing. start() replaces a running timer, restarting its period.
#pragma once

#include <QTimer>
#include <functional>
#include <mutex>
#include <thread>

#include "loglinks/link_timer.h"
#include "platform/qt/qt_ui_wake.h"

namespace sparkwheel::platform::qt {

class QtLinkTimer final : public LinkTimer {
 public:
  // The shortest period, as the window timer of the desktop the link was made for has it.
  static constexpr int kMinimumPeriodMs = 10;

  // Created on the UI thread; onTick runs there at every period.
  explicit QtLinkTimer(std::function<void()> onTick);
  void start(int periodMs) override;
  void stop() override;

  // UI thread: what the timer does now.
  bool isActive() const { return timer_.isActive(); }
  int interval() const { return timer_.interval(); }

 private:
  void request(bool run, int periodMs);
  void apply();  // UI thread

  const std::thread::id uiThread_;
  QTimer timer_;
  std::function<void()> onTick_;
  UiWake wake_{[this] { apply(); }};
  std::mutex mutex_;
  bool run_ = false;
  int periodMs_ = 0;
  unsigned generation_ = 0;  // counts the calls
  unsigned applied_ = 0;     // UI thread: the call the timer is set by
};

}  // namespace sparkwheel::platform::qt

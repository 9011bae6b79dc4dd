// Wakes the UI thread from any other thread without calling Qt there: wake() writes to an
// eventfd, and a QSocketNotifier of the UI thread's loop runs the callback. Qt's own queued
// calls would hand a heap object across threads through Qt's internal locking, which the
// thread checker cannot see; this way every hand-over between the threads is ours.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace sparkwheel::platform::qt {

class UiWake {
 public:
  // On the UI thread. onWake runs there, once for any number of wake() calls made before it.
  explicit UiWake(std::function<void()> onWake);
  ~UiWake();
  UiWake(const UiWake&) = delete;
  UiWake& operator=(const UiWake&) = delete;

  // False when no descriptor could be made; wake() then does nothing.
  bool ok() const { return fd_ >= 0; }
  // Any thread; never blocks.
  void wake();

 private:
  int fd_ = -1;
  std::function<void()> onWake_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace sparkwheel::platform::qt

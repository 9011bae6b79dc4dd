#include "platform/qt/qt_link_timer.h"

#include <QThread>
#include <algorithm>

namespace sparkwheel::platform::qt {

QtLinkTimer::QtLinkTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (onTick_) onTick_();
  });
}

void QtLinkTimer::start(int periodMs) {
  request(true, std::max(periodMs, kMinimumPeriodMs));
}

void QtLinkTimer::stop() {
  request(false, 0);
}

void QtLinkTimer::request(bool run, int periodMs) {
  {
    std::lock_guard lock(mutex_);
    run_ = run;
    periodMs_ = periodMs;
    ++generation_;
  }
  if (QThread::currentThread() == timer_.thread()) {
    apply();
    return;
  }
  // The call belongs to the timer: should the console go first, Qt drops it.
  QMetaObject::invokeMethod(
      &timer_, [this] { apply(); }, Qt::QueuedConnection);
}

void QtLinkTimer::apply() {
  bool run;
  int periodMs;
  unsigned generation;
  {
    std::lock_guard lock(mutex_);
    run = run_;
    periodMs = periodMs_;
    generation = generation_;
  }
  if (generation == applied_) return;
  applied_ = generation;
  if (run) {
    timer_.start(periodMs);
  } else {
    timer_.stop();
  }
}

}  // namespace sparkwheel::platform::qt

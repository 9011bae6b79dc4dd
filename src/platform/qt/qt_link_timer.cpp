#include "platform/qt/qt_link_timer.h"

#include <algorithm>

namespace sparkwheel::platform::qt {

QtLinkTimer::QtLinkTimer(std::function<void()> onTick)
    : uiThread_(std::this_thread::get_id()), onTick_(std::move(onTick)) {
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
  if (std::this_thread::get_id() == uiThread_) {
    apply();
    return;
  }
  wake_.wake();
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

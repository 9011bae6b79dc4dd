/*
 * Collapses wake() calls into one callback through an eventfd counter that the UI thread's
 * notifier watches.
 */
#include "platform/qt/qt_ui_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sparkwheel::platform::qt {

UiWake::UiWake(std::function<void()> onWake) : onWake_(std::move(onWake)) {
  fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) {
    std::fprintf(stderr, "UI wake-up: %s\n", std::strerror(errno));
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    std::uint64_t counter;
    // Reading resets the counter, or the notifier would keep firing; done before the callback, so
    // a wake() during it fires again.
    [[maybe_unused]] const auto n = ::read(fd_, &counter, sizeof counter);
    if (onWake_) onWake_();
  });
}

UiWake::~UiWake() {
  // The notifier must stop watching before its descriptor closes.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void UiWake::wake() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
}

}  // namespace sparkwheel::platform::qt

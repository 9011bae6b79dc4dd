/*
 * Dispatches the bus's pending messages whenever its descriptor becomes readable; with a negative
 * descriptor no notifier is made and nothing is dispatched here.
 */
#include "platform/qt/qt_window_bus_adapter.h"

namespace sparkwheel::platform::qt {

QtWindowBusAdapter::QtWindowBusAdapter(WindowMessages& bus) : bus_(bus) {
  const int fd = bus_.eventFd();
  if (fd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                   [this] { bus_.dispatchPending(); });
}

}  // namespace sparkwheel::platform::qt

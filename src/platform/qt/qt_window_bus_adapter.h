// Brings the window bus into the Qt event loop: messages for this process's windows are
// handled on the UI thread as they arrive, as the desktop delivers window messages to the
// thread that owns the window.
#pragma once

#include <QSocketNotifier>
#include <memory>

#include "platform/window_messages.h"

namespace sparkwheel::platform::qt {

class QtWindowBusAdapter {
 public:
  // On the UI thread, which then owns the bus's windows. The bus must outlive the adapter.
  explicit QtWindowBusAdapter(WindowMessages& bus);
  // False when the bus has no descriptor to watch (it could not be set up).
  bool watching() const { return notifier_ != nullptr; }

 private:
  WindowMessages& bus_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace sparkwheel::platform::qt

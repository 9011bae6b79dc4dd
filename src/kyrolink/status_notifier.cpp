/*
 * Sends a status number to a window through a message bus that the first call creates and later
 * calls share. Both public methods go through bus(), which settles under the mutex whether the bus
 * exists or has failed.
 */
#include "kyrolink/status_notifier.h"

#include <chrono>

#include "platform/posix/window_bus.h"

namespace kyrolink {

namespace {
constexpr std::chrono::milliseconds kCallbackTimeout(10);
}

StatusNotifier::StatusNotifier() = default;
StatusNotifier::~StatusNotifier() = default;

sparkwheel::platform::WindowMessages* StatusNotifier::bus(std::string* error) {
  std::lock_guard lock(mutex_);
  // A failed start is final: failed_ keeps later calls from trying again, and they get the stored
  // error text instead.
  if (!bus_ && !failed_) {
    auto bus = std::make_unique<sparkwheel::platform::posix::WindowBus>();
    if (bus->ready()) {
      bus_ = std::move(bus);
    } else {
      failed_ = true;
      error_ = bus->error();
    }
  }
  if (!bus_ && error != nullptr) *error = error_;
  return bus_.get();
}

std::uint32_t StatusNotifier::callbackMessage(std::string& error) {
  auto* messages = bus(&error);
  if (messages == nullptr) return 0;
  return messages->registerMessage(kCallbackMessageName);
}

void StatusNotifier::notify(sparkwheel::platform::WindowHandle window, std::uint32_t message,
                            int status) {
  auto* messages = bus(nullptr);
  if (messages == nullptr) return;
  sparkwheel::platform::WindowMessage m;
  m.message = message;
  m.wParam = 0;
  m.lParam = status;
  messages->sendTimeout(window, m, kCallbackTimeout);
}

}  // namespace kyrolink

// Tells a host window on the local message bus that a keyer's status changed. The bus is made
// on first use, so a host that never registers a window never starts its I/O thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/window_messages.h"

namespace kyrolink {

inline constexpr char kCallbackMessageName[] = "KYROLINK.DLL";

class StatusNotifier {
 public:
  StatusNotifier();
  ~StatusNotifier();

  // The registered number of "KYROLINK.DLL"; 0 when the bus is not available (error says why).
  std::uint32_t callbackMessage(std::string& error);

  // First parameter 0, second the status; a window that does not answer within 10 ms is
  // given up on.
  void notify(sparkwheel::platform::WindowHandle window, std::uint32_t message, int status);

 private:
  sparkwheel::platform::WindowMessages* bus(std::string* error);

  std::mutex mutex_;
  std::unique_ptr<sparkwheel::platform::WindowMessages> bus_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kyrolink

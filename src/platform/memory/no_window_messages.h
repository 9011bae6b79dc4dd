// A desktop with no other programs on it: windows cannot be made, nothing is found and every
// send fails. For programs that talk to no logging program and must not appear on the user's
// message bus (decoding a file, keying a text).
#pragma once

#include "platform/window_messages.h"

namespace sparkwheel::platform::memory {

class NoWindowMessages final : public WindowMessages {
 public:
  WindowHandle createWindow(std::string_view, std::string_view, Handler) override { return 0; }
  void destroyWindow(WindowHandle) override {}
  void setTitle(WindowHandle, std::string_view) override {}
  WindowHandle findWindowByClass(std::string_view) override { return 0; }
  WindowHandle findWindowByTitle(std::string_view) override { return 0; }
  bool isWindow(WindowHandle) override { return false; }
  // Registered numbers still differ by name, as on a real bus.
  std::uint32_t registerMessage(std::string_view name) override {
    std::uint32_t h = 2166136261u;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return 0xC000u + h % 0x4000u;
  }
  std::optional<LResult> send(WindowHandle, const WindowMessage&) override { return std::nullopt; }
  std::optional<LResult> sendTimeout(WindowHandle, const WindowMessage&,
                                     std::chrono::milliseconds) override {
    return std::nullopt;
  }
  bool post(WindowHandle, const WindowMessage&) override { return false; }
  int eventFd() const override { return -1; }
  int dispatchPending(std::chrono::milliseconds) override { return 0; }
};

}  // namespace sparkwheel::platform::memory

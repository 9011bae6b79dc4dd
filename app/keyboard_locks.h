// The state of the keyboard's lock keys, for the status bar's indicators.
#pragma once

#include <optional>

namespace sparkwheel::app {

struct KeyboardLocks {
  bool caps = false, num = false, scroll = false;
};

// The locks as the X server's keyboard indicators show them; nullopt when the program does
// not run on an X display (offscreen, Wayland), which does not tell.
std::optional<KeyboardLocks> keyboardLocks();

}  // namespace sparkwheel::app

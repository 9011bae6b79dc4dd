// Where the keyboard focus goes after the operator's actions. While an edit field holds the
// focus (focusHold), actions leave it there; otherwise they hand it back to the transmit pane,
// so the operator can go on typing. The hold follows the focus reports of the transmit pane
// and the QSO fields.
#pragma once

#include <atomic>

#include "console/input_events.h"

namespace sparkwheel {

class FocusRule {
 public:
  // A focus report of any control; the ones of the transmit pane and the call, name and QTH
  // fields move the hold.
  void onFocus(const FocusEvent& event);
  bool hold() const { return hold_.load(std::memory_order_relaxed); }

 private:
  // Written on the UI thread, read also inside UI requests of the logging links.
  std::atomic<bool> hold_{false};
};

}  // namespace sparkwheel

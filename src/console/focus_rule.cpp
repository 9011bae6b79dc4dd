#include "console/focus_rule.h"

#include "console/ids.h"

namespace sparkwheel {

void FocusRule::onFocus(const FocusEvent& event) {
  switch (event.controlId) {
    case ids::kTransmitPane:
      // Gaining or losing it alike: the operator is at the pane or has just left it on
      // purpose.
      hold_.store(true, std::memory_order_relaxed);
      break;
    case ids::kHisCallEdit:
    case ids::kHisNameEdit:
      hold_.store(event.gained, std::memory_order_relaxed);
      break;
    case ids::kHisQthEdit:
      // The QTH field is usually filled in passing: it never holds the focus.
      hold_.store(false, std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

}  // namespace sparkwheel

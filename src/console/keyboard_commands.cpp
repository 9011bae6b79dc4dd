#include "console/keyboard_commands.h"

#include <algorithm>

#include "loglinks/hamlog_link.h"

namespace sparkwheel {

namespace {

// F1 ... F12 as 1 ... 12; 0 for any other key.
int functionNumber(Key key) {
  const int n = static_cast<int>(key) - static_cast<int>(Key::F1) + 1;
  return n >= 1 && n <= 12 ? n : 0;
}

}  // namespace

bool KeyboardCommands::preTranslateKey(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Kind::Down:
      keyDown(event.key);
      return false;
    case KeyEvent::Kind::Up:
      keyUp();
      return false;
    case KeyEvent::Kind::SystemDown:
      if (event.key != Key::F10) return false;
      systemKeyDown(event.key);
      // F10 is the console's: the desktop would open the menu bar with it.
      return true;
    case KeyEvent::Kind::SystemUp:
      return false;
  }
  return false;
}

void KeyboardCommands::keyDown(Key key) {
  switch (key) {
    case Key::Backspace:
    case Key::Delete:
      if (target_.focusHold()) target_.markPaneEdited();
      return;
    case Key::Enter:
      if (target_.callCaptureActive() && target_.loggingIsHamLog()) {
        // The call is in: it goes to HamLog and the operator checks it in its field.
        target_.sendQsoToLog();
        target_.focusHisCallAtEnd();
        target_.endCallCapture();
      } else {
        target_.caretToTransmitEnd();
        target_.focusTransmitPane();
      }
      return;
    case Key::Shift:
      shiftLatch_ = true;
      return;
    case Key::Control:
      ctrlLatch_ = true;
      // The caption tells the operator that F4 now reads from HamLog.
      target_.setQthCaption(kQthCaptionCtrl);
      return;
    case Key::Escape:
      if (shiftLatch_) {
        target_.txClear();
        target_.applyFocusRule();
      } else {
        target_.clearQso();
      }
      return;
    case Key::PageUp:
      stepTransmitSpeed(+1);
      target_.focusTransmitPane();
      return;
    case Key::PageDown:
      stepTransmitSpeed(-1);
      target_.focusTransmitPane();
      return;
    case Key::Down: {
      const QsoField field = target_.focusedQsoField();
      if (field != QsoField::None && target_.qsoFieldEmpty(field)) target_.recallQsoField(field);
      return;
    }
    default:
      break;
  }
  if (functionNumber(key) != 0) functionKey(key);
}

void KeyboardCommands::functionKey(Key key) {
  const int n = functionNumber(key);
  if (shiftLatch_) {
    // F10 comes as a system key; its macro is sent there.
    if (n != 10) sendMacro(n);
    return;
  }
  switch (key) {
    case Key::F1:
    case Key::F2:
    case Key::F3: {
      static constexpr std::uint64_t kRequest[] = {hamlog::kReadCall, hamlog::kReadName,
                                                   hamlog::kReadQth};
      static constexpr QsoField kField[] = {QsoField::HisCall, QsoField::HisName, QsoField::HisQth};
      if (ctrlLatch_) {
        if (target_.loggingIsHamLog()) target_.requestHamLogField(kRequest[n - 1]);
      } else {
        target_.focusQsoField(kField[n - 1]);
      }
      return;
    }
    case Key::F4:
      if (ctrlLatch_) {
        // HamLog's QTH field, whichever program logs: the link does nothing without HamLog.
        target_.requestHamLogField(hamlog::kReadQthField);
      } else {
        target_.captureCallFromReceivePane();
      }
      return;
    case Key::F5:
      target_.remeasureSpeed();
      return;
    case Key::F6:
      target_.qsoFromKeyboard();
      return;
    case Key::F7:
      target_.saveQsoInLog();
      return;
    case Key::F9:
      if (target_.autoCqActive()) {
        // Stopping the run leaves the TX Edit state as it was.
        target_.txClear();
      } else {
        target_.setTxEditPause(!target_.txEditPause());
      }
      target_.applyFocusRule();
      return;
    case Key::F11:
      stepTransmitSpeed(+1);
      return;
    case Key::F12:
      // Auto-repeat calls it again; the line stays down until the next key release.
      target_.keyDown();
      manualKeyDown_ = true;
      return;
    default:
      return;  // F8 alone does nothing; F10 is a system key
  }
}

void KeyboardCommands::systemKeyDown(Key key) {
  if (key != Key::F10) return;
  if (shiftLatch_) {
    sendMacro(10);
    target_.applyFocusRule();
  } else {
    stepTransmitSpeed(-1);
  }
}

void KeyboardCommands::keyUp() {
  shiftLatch_ = false;
  if (ctrlLatch_) {
    ctrlLatch_ = false;
    target_.setQthCaption(kQthCaption);
  }
  if (manualKeyDown_) {
    manualKeyDown_ = false;
    target_.keyUp();
  }
}

void KeyboardCommands::sendMacro(int k) {
  // Unlike a click on its label, the keyboard leaves the label enabled and starts no Auto CQ
  // run: the macro is typed into the pane as if the operator had typed it.
  target_.focusTransmitPane();
  target_.queueMacro(k);
}

void KeyboardCommands::stepTransmitSpeed(int delta) {
  const int step = std::clamp(target_.transmitSpeedPosition() + delta, 0, kMaxSpeedStep);
  // Also at the end of the scale: the update runs and the saved speed is forgotten.
  target_.setTransmitSpeedFromKeys(step);
}

}  // namespace sparkwheel

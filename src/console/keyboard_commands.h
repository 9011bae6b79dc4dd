// The console's keyboard commands: every key message of every control of the form passes
// through here before the control sees it, so the operator can run a contact from the keys
// while typing in the transmit pane. Shift+F1 ... Shift+F12 send the macros; the plain
// function keys jump to the QSO fields, read from HamLog, hand the QSO over and save it, step
// the transmit speed and key the transmitter by hand.
//
// The modifiers are not read from the keyboard's state: the console keeps its own Shift and
// Ctrl latches, fed by the key messages. A latch counts for the next key pressed after its
// modifier and ends at the next key release of any key, so Shift held over two presses of
// F1 sends macro 1 once and then jumps to the call field.
//
// Everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/input_events.h"

namespace sparkwheel {

// The three QSO fields whose last value the Down arrow brings back.
enum class QsoField { None, HisCall, HisName, HisQth };

// What the keys act on. The console implements it on the station; a test records the calls.
class KeyCommandTarget {
 public:
  virtual ~KeyCommandTarget() = default;

  // --- state the keys read -------------------------------------------------------------
  // An edit field holds the keyboard focus (the focus rule's hold).
  virtual bool focusHold() const = 0;
  // The live call capture is filling the his-call field.
  virtual bool callCaptureActive() = 0;
  // The options name HamLog as the logging program.
  virtual bool loggingIsHamLog() = 0;
  virtual bool autoCqActive() = 0;
  virtual bool txEditPause() = 0;
  // The transmit speed slider's position, 0 ... kMaxSpeedStep.
  virtual int transmitSpeedPosition() = 0;
  // The QSO field whose focus flag is set (call, then name, then QTH tested); None when the
  // focus is in none of them.
  virtual QsoField focusedQsoField() = 0;
  virtual bool qsoFieldEmpty(QsoField field) = 0;

  // --- what the keys do ------------------------------------------------------------------
  // Backspace or Delete while a field holds the focus: the keying engine looks again at the
  // text it has not sent.
  virtual void markPaneEdited() = 0;
  virtual void focusTransmitPane() = 0;
  // The caret after the transmit pane's last character, scrolled into view.
  virtual void caretToTransmitEnd() = 0;
  // The caret after the his-call field's last character and the focus to it.
  virtual void focusHisCallAtEnd() = 0;
  virtual void focusQsoField(QsoField field) = 0;
  // The field gets the text it had when it last lost the focus.
  virtual void recallQsoField(QsoField field) = 0;
  virtual void applyFocusRule() = 0;
  // The QSO to the logging program (the QSO button), and its keyboard form that reports
  // failures in the receive pane.
  virtual void sendQsoToLog() = 0;
  virtual void qsoFromKeyboard() = 0;
  virtual void saveQsoInLog() = 0;
  virtual void clearQso() = 0;
  // Ends the live call capture and gives the call field's frame its caption back.
  virtual void endCallCapture() = 0;
  // The caption of the QTH field's frame (1066).
  virtual void setQthCaption(std::string_view caption) = 0;
  // The TX Clear button's work: the pane cleared (which also ends an Auto CQ run and enables
  // its label), the speed samples restarted, receiving on.
  virtual void txClear() = 0;
  // The slider to the step, the transmit speed update, and the speed a speed tag saved
  // forgotten. Nothing goes to the settings.
  virtual void setTransmitSpeedFromKeys(int step) = 0;
  virtual void setTxEditPause(bool pause) = 0;
  // Macro k (1 ... 12) queued for sending.
  virtual void queueMacro(int k) = 0;
  // HamLog's read requests (101, 111, 112, 108); the reply fills the matching field.
  virtual void requestHamLogField(std::uint64_t command) = 0;
  virtual void captureCallFromReceivePane() = 0;
  virtual void remeasureSpeed() = 0;
  // The key line, by hand.
  virtual void keyDown() = 0;
  virtual void keyUp() = 0;
};

class KeyboardCommands {
 public:
  static constexpr std::string_view kQthCaption = "HisQTH (F3)";
  static constexpr std::string_view kQthCaptionCtrl = "HisQTH (F3/4)";
  static constexpr int kMaxSpeedStep = 31;

  explicit KeyboardCommands(KeyCommandTarget& target) : target_(target) {}

  // One key message; true only for the key-down of F10, which the control must not see.
  bool preTranslateKey(const KeyEvent& event);

  bool shiftLatch() const { return shiftLatch_; }
  bool ctrlLatch() const { return ctrlLatch_; }
  bool manualKeyDown() const { return manualKeyDown_; }

 private:
  void keyDown(Key key);
  void keyUp();
  void systemKeyDown(Key key);
  void functionKey(Key key);
  void sendMacro(int k);
  void stepTransmitSpeed(int delta);

  KeyCommandTarget& target_;
  bool shiftLatch_ = false;
  bool ctrlLatch_ = false;
  bool manualKeyDown_ = false;
};

}  // namespace sparkwheel

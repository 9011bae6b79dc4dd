// The console's keyboard commands acting on the station: what each key reads and does, as
// KeyboardCommands asks for it.
#include "console/ids.h"
#include "console/sparkwheel_view.h"

namespace sparkwheel {

// keys_ decides what a key means and calls back into the KeyCommandTarget methods below, which
// read the station's state and act on it.
bool CSparkwheelView::preTranslateKey(const KeyEvent& event) {
  return keys_.preTranslateKey(event);
}

// --- what the keys read --------------------------------------------------------------------

bool CSparkwheelView::callCaptureActive() {
  return station_.receivedText().callCaptureActive();
}

bool CSparkwheelView::loggingIsHamLog() {
  return station_.loggingIsHamLog();
}

bool CSparkwheelView::autoCqActive() {
  return station_.transmitText().autoCqActive();
}

// Reads the flag that the check box handler and setTxEditPause write.
bool CSparkwheelView::txEditPause() {
  return station_.keyingState().txEditPause.load();
}

int CSparkwheelView::transmitSpeedPosition() {
  return controls_.station.transmitSpeedSlider.position();
}

// Tested in the order call, name, QTH, the same order recall() uses, so both settle on the same
// field.
QsoField CSparkwheelView::focusedQsoField() {
  if (qso_.hasFocus(QsoFields::Field::Call)) return QsoField::HisCall;
  if (qso_.hasFocus(QsoFields::Field::Name)) return QsoField::HisName;
  if (qso_.hasFocus(QsoFields::Field::Qth)) return QsoField::HisQth;
  return QsoField::None;
}

// Looks at the control's present text. For QsoField::None the answer is about the his-call field,
// through the default of qsoFieldEdit.
bool CSparkwheelView::qsoFieldEmpty(QsoField field) {
  return qsoFieldEdit(field).text().empty();
}

// A reference must come back for every value, so HisCall and None share the default.
platform::TextEdit& CSparkwheelView::qsoFieldEdit(QsoField field) const {
  const StationControls& c = controls_.station;
  switch (field) {
    case QsoField::HisName:
      return c.hisName;
    case QsoField::HisQth:
      return c.hisQth;
    default:
      return c.hisCall;
  }
}

// --- what the keys do ----------------------------------------------------------------------

void CSparkwheelView::markPaneEdited() {
  station_.keyingState().paneEdited.store(true);
}

void CSparkwheelView::caretToTransmitEnd() {
  controls_.station.transmitPane.setCaret(-1);
}

// The focus moves first and the caret second, so the caret ends up behind the text whatever
// gaining the focus did to it.
void CSparkwheelView::focusHisCallAtEnd() {
  form_.setFocus(ids::kHisCallEdit);
  form_.caretToEnd(ids::kHisCallEdit);
}

// None leaves the focus alone here, with no fallback to the call field as in qsoFieldEdit.
void CSparkwheelView::focusQsoField(QsoField field) {
  switch (field) {
    case QsoField::HisCall:
      form_.setFocus(ids::kHisCallEdit);
      return;
    case QsoField::HisName:
      form_.setFocus(ids::kHisNameEdit);
      return;
    case QsoField::HisQth:
      form_.setFocus(ids::kHisQthEdit);
      return;
    case QsoField::None:
      return;
  }
}

void CSparkwheelView::recallQsoField(QsoField) {
  // The fields keep their own last values; recall picks the focused one again.
  qso_.recall();
}

void CSparkwheelView::sendQsoToLog() {
  station_.qso(false);
}

// Passes true, where the QSO button and sendQsoToLog pass false.
void CSparkwheelView::qsoFromKeyboard() {
  station_.qso(true);
}

void CSparkwheelView::saveQsoInLog() {
  station_.save(false);
}

void CSparkwheelView::clearQso() {
  station_.clearQso();
}

void CSparkwheelView::endCallCapture() {
  station_.receivedText().endCallCapture();
}

void CSparkwheelView::setQthCaption(std::string_view caption) {
  controls_.hisQthCaption.setText(caption);
}

void CSparkwheelView::txClear() {
  station_.transmitText().txClear();
}

void CSparkwheelView::setTransmitSpeedFromKeys(int step) {
  TransmitText& text = station_.transmitText();
  text.setTransmitSpeed(step);
  text.forgetSavedSpeed();
}

void CSparkwheelView::setTxEditPause(bool pause) {
  // The tick follows without the box's click report, which would toggle it again.
  controls_.station.txEdit.setChecked(pause);
  // Since setting the tick sends no click report, the flag must be stored here too, or box and
  // flag would disagree.
  station_.keyingState().txEditPause.store(pause);
}

// The text is looked up at the moment of the key press; k must be an index that the labels'
// entry() accepts.
void CSparkwheelView::queueMacro(int k) {
  station_.transmitText().queueForSending(macros_.entry(k).text);
}

void CSparkwheelView::requestHamLogField(std::uint64_t command) {
  station_.hamLog().requestHamLogField(command);
}

// The result is dropped: when no call sign is found, the field keeps its text and nothing is
// reported.
void CSparkwheelView::captureCallFromReceivePane() {
  qso_.captureCallFromReceivePane();
}

void CSparkwheelView::remeasureSpeed() {
  station_.decoder().requestRemeasure();
}

// Goes straight to the key line and does not pass through the transmit text's queue, as macros do.
void CSparkwheelView::keyDown() {
  station_.keyLine().keyDown();
}

void CSparkwheelView::keyUp() {
  station_.keyLine().keyUp();
}

}  // namespace sparkwheel

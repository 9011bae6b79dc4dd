// The console's handlers of the operator's actions; start-up and shut-down are in
// sparkwheel_view_lifecycle.cpp.
#include "console/sparkwheel_view.h"

#include <filesystem>
#include <system_error>

#include "console/ids.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

// The command ids for the ports come in two runs, each counted from its own first id. An id
// outside both runs and not the Kyrolink one gives "", which onCommand and commandChecked take as
// "not a port command" before they try the key lines.
std::string keyPortOfCommand(int commandId) {
  if (commandId >= ids::kCom1 && commandId <= ids::kCom8) {
    return "COM" + std::to_string(commandId - ids::kCom1 + 1);
  }
  // The offset restarts at this run's first id, so kCom9 + 2 gives 2 + 9 and the name "COM11".
  if (commandId >= ids::kCom9 && commandId <= ids::kCom15) {
    return "COM" + std::to_string(commandId - ids::kCom9 + 9);
  }
  if (commandId == ids::kKyrolink) return std::string(kKyrolPort);
  return {};
}

// The views point at string literals, so they stay valid after the return.
std::string_view keyLineOfCommand(int commandId) {
  if (commandId == ids::kKeyLineRts) return "RTS";
  if (commandId == ids::kKeyLineDtr) return "DTR";
  return {};
}

// Members are built in the order the class declares them, with station_ last. qso_ therefore gets
// a reference to a station that does not exist yet and may only keep it. The station is handed
// *this as its console and can call back at once, since the other members are ready by then.
CSparkwheelView::CSparkwheelView(const ConsoleControls& controls, const ConsoleServices& services,
                                 ConsoleForm& form, ConsolePlaces places)
    : controls_(controls),
      services_(services),
      form_(form),
      places_(std::move(places)),
      macros_(controls.macroLabels, form),
      qso_(QsoFieldControls{controls.station.receivePane, controls.station.hisCall,
                            controls.station.hisName, controls.station.hisQth,
                            controls.station.reportSent, controls.station.reportReceived,
                            controls.station.autoCq, controls.transferField},
           services.clipboard, station_),
      station_(controls.station, services.station, *this) {
  // The labels need the station's own objects, which exist only now that the member list is done,
  // so they are connected here and not in their constructor.
  macros_.wire(MacroLabelWiring{station_.transmitText(), station_.document(),
                                station_.receiveShared(), station_.signalChain(),
                                controls.station.autoCq});
}

// Members go in reverse order: station_ first, while the QSO fields, focus rule and labels it may
// still reach are alive.
CSparkwheelView::~CSparkwheelView() = default;

// The member hides the free function of the same name, so the call must be qualified. With a dpi
// scale of 1.5, a client width of 1627.5 gives 1627.5 / 1085 = 1.5; at a dpi scale of 1.0 the
// factor stays 1.0 for every width. A client height of 0 on a scaled screen gives factor 0, and
// then no click hits a display.
ReferenceScale CSparkwheelView::referenceScale() const {
  return sparkwheel::referenceScale(dpiScaleX_, dpiScaleY_, clientWidth_, clientHeight_);
}

// --- the mouse -----------------------------------------------------------------------------

void CSparkwheelView::onMouse(const MouseEvent& event) {
  // Pointer movement is wholly the macro labels' business; only presses and releases go on to the
  // code below.
  switch (event.action) {
    case MouseAction::Move:
      macros_.onMouseMove(event.x, event.y, referenceScale());
      return;
    case MouseAction::Hover:
      macros_.onHover();
      return;
    case MouseAction::Leave:
      macros_.onLeave();
      return;
    case MouseAction::ButtonDown:
    case MouseAction::ButtonUp:
      break;
  }
  const bool down = event.action == MouseAction::ButtonDown;
  if (event.button == MouseButton::Left && down) {
    // A press is offered to the displays and then to the labels; each tests the position itself,
    // so neither call depends on the other having missed.
    displayClick(event.x, event.y);
    // Every left click hands the focus back, in the band of the displays or not.
    applyFocusRule();
    macros_.clickMacroLabel(event.x, event.y, referenceScale());
    return;
  }
  // No position is passed, so a left release counts wherever the pointer has moved since the
  // press.
  if (event.button == MouseButton::Left) {
    macros_.enableAll();
    return;
  }
  // Unlike a left press, this sets the focus without asking the focus rule, so a hold does not
  // prevent it.
  if (event.button == MouseButton::Right && down) {
    macros_.editMacroLabel(event.x, event.y, referenceScale());
    form_.setFocus(ids::kTransmitPane);
    return;
  }
  if (event.button == MouseButton::Right) form_.showEditMenu(event.x, event.y);
}

// The scale now shown decides which bin a click means, so it is read before the change. At 96 dpi,
// a click in the level display at y = 80 gives -((80 - 33) * 90 / 94) = -45 dB. A click outside
// both displays returns early and leaves the decoder undisturbed.
void CSparkwheelView::displayClick(int x, int y) {
  ToneLevel& tone = station_.toneLevel();
  const DisplayClick click = displayClickAt(x, y, referenceScale(), tone.toneRange());
  switch (click.kind) {
    case DisplayClick::Kind::None:
      return;
    case DisplayClick::Kind::Threshold:
      tone.setThreshold(click.threshold);
      break;
    case DisplayClick::Kind::Tone:
      // The bin was counted on the old scale while the range is the one to show next, so both go
      // in one call. On the High scale x = 450 is segment 5: the bin is High's base + 5, and the
      // range becomes Low.
      tone.setToneBin(click.bin, click.range);
      break;
  }
  // A character half read under the old tone or threshold would come out garbled.
  station_.decoder().resetAfterDisplayClick();
}

// --- keys, focus, timers -------------------------------------------------------------------

void CSparkwheelView::onFocus(const FocusEvent& event) {
  // Both receivers get every report because each keeps its own record: one answers hold(), the
  // other hasFocus().
  focus_.onFocus(event);
  qso_.onFocus(event);
}

void CSparkwheelView::onTextChanged(int controlId) {
  if (controlId == ids::kHisCallEdit) qso_.callChanged();
}

void CSparkwheelView::onTimer(const TimerEvent& event) {
  if (event.id == ids::kLogger32Timer) station_.logger32().onLinkTimer();
}

void CSparkwheelView::onResize(int width, int height) {
  // The sizes are kept as doubles so that the division in referenceScale keeps its fraction.
  clientWidth_ = width;
  clientHeight_ = height;
}

void CSparkwheelView::focusTransmitPane() {
  form_.setFocus(ids::kTransmitPane);
}

// Handlers call this after their action; while the hold is on, the focus stays where it is.
void CSparkwheelView::applyFocusRule() {
  if (!focus_.hold()) form_.setFocus(ids::kTransmitPane);
}

// --- sliders, buttons, check boxes, combo boxes --------------------------------------------

void CSparkwheelView::onScroll(const ScrollEvent& event) {
  const StationControls& c = controls_.station;
  switch (event.controlId) {
    // Of the three sliders only this one saves its position here, as decimal text, and hands the
    // focus back.
    case ids::kTransmitSpeedSlider: {
      station_.transmitText().transmitSpeedUpdate();
      document().StoreSetting(slot::TxSpeed, std::to_string(c.transmitSpeedSlider.position()));
      applyFocusRule();
      break;
    }
    case ids::kReceiveSpeedSlider:
      // By hand: the automatic estimate is switched off and its box unticked.
      station_.decoder().setManualSpeed(c.receiveSpeedSlider.position());
      break;
    case ids::kInputVolumeSlider:
      station_.signalChain().inputVolumeMoved(c.inputVolume.position());
      break;
    default:
      break;
  }
}

// Cases that break end in the focus rule; those that return skip it, as does an unknown id.
void CSparkwheelView::onButtonClicked(int controlId) {
  switch (controlId) {
    case ids::kClearButton:
      station_.clearQso();
      return;
    case ids::kQsoButton:
      station_.qso(false);
      return;
    case ids::kSaveButton:
      // A completed SAVE applies the focus rule itself.
      station_.save(false);
      return;
    case ids::kRxClearButton:
      station_.receivedText().clearReceivePane();
      break;
    case ids::kTxClearButton:
      station_.transmitText().txClear();
      break;
    case ids::kRxEqualsTxButton:
      station_.keyingEngine().matchReceiveSpeed(controls_.station.receiveSpeedLabel);
      break;
    default:
      return;
  }
  applyFocusRule();
}

// The new state is passed on as it is, never toggled, so a repeated report of the same state asks
// for the same thing.
void CSparkwheelView::onCheckBoxClicked(int controlId, bool ticked) {
  switch (controlId) {
    case ids::kAutoSpeedBox:
      station_.decoder().setAutoSpeed(ticked);
      break;
    case ids::kNr1Box:
      station_.signalChain().nr1Clicked(ticked);
      break;
    case ids::kNr2Box:
      station_.signalChain().nr2Clicked(ticked);
      break;
    case ids::kQrmBox:
      station_.signalChain().qrmClicked(ticked);
      break;
    case ids::kTxEditBox:
      // The keyboard sets this same flag through setTxEditPause.
      station_.keyingState().txEditPause.store(ticked);
      break;
    case ids::kToneAutoBox:
      station_.toneLevel().toneAutoClicked(ticked);
      break;
    case ids::kThresholdAutoBox:
      station_.toneLevel().thresholdAutoClicked(ticked);
      break;
    default:
      return;
  }
  applyFocusRule();
}

void CSparkwheelView::onComboSelection(int controlId) {
  // The device chosen takes effect when settings are applied next; capture is not touched.
  if (controlId == ids::kSoundDeviceCombo) station_.soundCapture().onDeviceSelectionChanged();
}

// --- menu commands -------------------------------------------------------------------------

bool CSparkwheelView::onCommand(int commandId) {
  // Single commands are matched first, then the port ids, then the key lines; false tells the
  // caller that none fitted.
  switch (commandId) {
    case ids::kSoundRight:
      station_.soundCapture().onSoundRight();
      return true;
    case ids::kSoundLeft:
      station_.soundCapture().onSoundLeft();
      return true;
    case ids::kSoundInputVolume:
      station_.soundCapture().onInputVolume();
      return true;
    case ids::kSoundReceiveAids:
      station_.toggleReceiveAids();
      return true;
    case ids::kHelpReadme:
      openHelp(places_.readme, kReadmeFailedMessage);
      return true;
    case ids::kHelpManual:
      openHelp(places_.manual, kManualFailedMessage);
      return true;
    case ids::kOption: {
      // Tested before the dialog is built, so without a runner the command counts as not handled.
      if (!optionDialog_) return false;
      COption dialog = openOptionDialog(station_);
      const bool ok = optionDialog_->runModal(dialog);
      // Runs whatever the operator answered; ok carries the answer.
      applyOptionDialog(station_, form_, *this, dialog, ok);
      return true;
    }
    default:
      break;
  }
  if (const std::string port = keyPortOfCommand(commandId); !port.empty()) {
    station_.keyLine().chooseKeyPort(port);
    return true;
  }
  if (const std::string_view line = keyLineOfCommand(commandId); !line.empty()) {
    station_.keyLine().chooseKeyLine(line);
    return true;
  }
  return false;
}

// Marks are asked of the station each time, not stored here. Ports and lines go through the same
// id mapping as onCommand, so a mark belongs to the item that makes the choice.
bool CSparkwheelView::commandChecked(int commandId) {
  switch (commandId) {
    case ids::kSoundRight:
      return station_.soundCapture().rightChecked();
    case ids::kSoundLeft:
      return station_.soundCapture().leftChecked();
    case ids::kSoundReceiveAids:
      return station_.receiveAidsOn();
    default:
      break;
  }
  if (const std::string port = keyPortOfCommand(commandId); !port.empty()) {
    return station_.keyLine().portChecked(port);
  }
  if (const std::string_view line = keyLineOfCommand(commandId); !line.empty()) {
    return station_.keyLine().keyLineChecked(line);
  }
  return false;
}

void CSparkwheelView::openHelp(const std::string& path, std::string_view failure) {
  // The desktop's opener starts even for a file that is not there and reports nothing back,
  // so a missing document is caught here.
  std::error_code error;
  // The tests run left to right, so the opener is reached only for an existing regular file. With
  // the error code overload, a failed file query counts as "not there" instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, error) ||
      !services_.station.shell.openDocument(path)) {
    controls_.station.messageBox.show(failure);
  }
}

// --- the station's window ------------------------------------------------------------------

void CSparkwheelView::setMainTitle(const std::string& title) {
  form_.setMainTitle(title);
}

// Both labels are set on every call, so one scale always replaces the other.
void CSparkwheelView::showToneRange(ToneRange range) {
  form_.setVisible(ids::kLowScaleLabel, range == ToneRange::Low);
  form_.setVisible(ids::kHighScaleLabel, range == ToneRange::High);
}

platform::LResult CSparkwheelView::onWindowMessage(const platform::WindowMessage&) {
  // The logging links take every message the console's window is sent.
  return 0;
}

}  // namespace sparkwheel

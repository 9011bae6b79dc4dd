// CSparkwheelView: the console's logic, without a window toolkit. It holds the station (every
// core object, wired) and adds what is the console's own: start-up and shut-down, the
// operator's clicks on the displays, the sliders, the sound-device box, the buttons and check
// boxes, the menu commands, the focus rule, the macro labels' contents and the Help commands.
// The application binds its widgets into ConsoleControls and ConsoleForm and forwards its
// toolkit's events to the handlers below, all on the UI thread.
#pragma once

#include <string>
#include <string_view>

#include "console/console_form.h"
#include "console/focus_rule.h"
#include "console/input_events.h"
#include "console/keyboard_commands.h"
#include "console/macro_labels.h"
#include "console/option_dialog.h"
#include "console/qso_fields.h"
#include "console/reference_layout.h"
#include "platform/clipboard.h"
#include "platform/profile.h"
#include "station/station.h"

namespace sparkwheel {

// The console's controls: the station's and the macro labels.
struct ConsoleControls {
  StationControls station;
  MacroLabels::Labels macroLabels;    // 1005 ... 1016
  platform::TextEdit& transferField;  // 1044, hidden: text copied out of the receive pane
  platform::Label& hisQthCaption;     // 1066, the QTH field's frame
};

// The platform under the console: the station's services and what only the console uses.
struct ConsoleServices {
  StationServices station;
  platform::Clipboard& clipboard;
  platform::Profile& profile;
};

// Files the console opens for the operator.
struct ConsolePlaces {
  std::string readme;  // Help > Readme
  std::string manual;  // Help > Instruction Manual
  // The QSO copy is written beside the settings file; this folder takes it when no settings
  // file with a folder has been applied.
  std::string qsoCopyFolder;
};

// The texts the Help commands show when their document cannot be opened.
inline constexpr std::string_view kReadmeFailedMessage = "readme.pdfを開くことが出来ません";
inline constexpr std::string_view kManualFailedMessage = "Instruction Manualを開くことが出来ません";

// The key port of a "Comm" command ("COM1" ... "COM15", "KYROL"); "" for any other id.
std::string keyPortOfCommand(int commandId);
// The key line of a "Key Ctrl" command ("RTS", "DTR"); "" for any other id.
std::string_view keyLineOfCommand(int commandId);

class CSparkwheelView final : public StationConsole, private KeyCommandTarget {
 public:
  // The pane fonts the option string chooses from, in points.
  static constexpr double kSmallFont = 12, kNormalFont = 15, kLargeFont = 19;
  // The font of an option string's size letter: "S" small, "M" normal, any other large.
  static double paneFontPoints(char fontLetter);

  CSparkwheelView(const ConsoleControls& controls, const ConsoleServices& services,
                  ConsoleForm& form, ConsolePlaces places);
  // The station shuts down with it, if OnDestroy has not run.
  ~CSparkwheelView() override;
  CSparkwheelView(const CSparkwheelView&) = delete;
  CSparkwheelView& operator=(const CSparkwheelView&) = delete;

  Station& station() { return station_; }
  CSparkwheelDoc& document() { return station_.document(); }

  // --- start-up and shut-down --------------------------------------------------------
  // After every File > New and File > Open of the settings document, and the one the program
  // starts with. The first prepares the console; every later one applies the document. A
  // document that already holds a file at the first (one named on the command line) is
  // applied at once: it is shown as the open file, so its settings are put in force too.
  void OnInitialUpdate();
  // The main window is going: the QSO copy, the window's placement, then the station stops.
  // Runs once; later calls do nothing.
  void OnDestroy();

  // --- the operator --------------------------------------------------------------------
  void onMouse(const MouseEvent& event);
  // Every key message of every control of the form, before the control sees it; true when
  // the console took it and the control must not see it (F10 only).
  bool preTranslateKey(const KeyEvent& event);
  const KeyboardCommands& keyboard() const { return keys_; }
  void onFocus(const FocusEvent& event);
  // An edit field's text changed, by the operator or by the program (only the his-call
  // field's changes are acted on).
  void onTextChanged(int controlId);
  // The QSO fields: clicked words, the F4 capture, the Down arrow's recall.
  QsoFields& qsoFields() { return qso_; }
  void onTimer(const TimerEvent& event);
  void onScroll(const ScrollEvent& event);
  // The form's client area has a new size, in pixels.
  void onResize(int width, int height);
  // A push button of the form was clicked.
  void onButtonClicked(int controlId);
  // The operator ticked or unticked a check box; `ticked` is its new state.
  void onCheckBoxClicked(int controlId, bool ticked);
  // The operator picked an entry of a combo box's list.
  void onComboSelection(int controlId);
  // A menu command of the console; false for one it does not handle.
  bool onCommand(int commandId);
  // Who shows the option dialog (the application's widgets, a test's fake); without one the
  // Option command is not handled.
  void setOptionDialogRunner(OptionDialogRunner* runner) { optionDialog_ = runner; }
  // The check mark of a menu item.
  bool commandChecked(int commandId);

  // --- state ---------------------------------------------------------------------------
  bool oneTimeInitDone() const { return oneTimeInitDone_; }
  bool focusHold() const override { return focus_.hold(); }
  double dpiScaleX() const { return dpiScaleX_; }
  double dpiScaleY() const { return dpiScaleY_; }
  double clientWidth() const { return clientWidth_; }
  double clientHeight() const { return clientHeight_; }
  ReferenceScale referenceScale() const;
  const MacroEntry& macro(int k) const { return macros_.entry(k); }
  const MacroLabels& macroLabels() const { return macros_; }
  // The file the last QSO copy went to ("" when none was written).
  const std::string& qsoCopyPath() const { return qsoCopyPath_; }

  // --- StationConsole ------------------------------------------------------------------
  void focusTransmitPane() override;
  void applyFocusRule() override;
  void setMainTitle(const std::string& title) override;
  void showToneRange(ToneRange range) override;
  platform::LResult onWindowMessage(const platform::WindowMessage& message) override;

 private:
  void prepareOnce();
  void applySettingsFile();
  void displayClick(int x, int y);
  void openHelp(const std::string& path, std::string_view failure);
  void writeQsoCopy();

  // --- KeyCommandTarget (sparkwheel_view_keys.cpp) --------------------------------------
  bool callCaptureActive() override;
  bool loggingIsHamLog() override;
  bool autoCqActive() override;
  bool txEditPause() override;
  int transmitSpeedPosition() override;
  QsoField focusedQsoField() override;
  bool qsoFieldEmpty(QsoField field) override;
  void markPaneEdited() override;
  void caretToTransmitEnd() override;
  void focusHisCallAtEnd() override;
  void focusQsoField(QsoField field) override;
  void recallQsoField(QsoField field) override;
  void sendQsoToLog() override;
  void qsoFromKeyboard() override;
  void saveQsoInLog() override;
  void clearQso() override;
  void endCallCapture() override;
  void setQthCaption(std::string_view caption) override;
  void txClear() override;
  void setTransmitSpeedFromKeys(int step) override;
  void setTxEditPause(bool pause) override;
  void queueMacro(int k) override;
  void requestHamLogField(std::uint64_t command) override;
  void captureCallFromReceivePane() override;
  void remeasureSpeed() override;
  void keyDown() override;
  void keyUp() override;
  platform::TextEdit& qsoFieldEdit(QsoField field) const;

  const ConsoleControls controls_;
  const ConsoleServices services_;
  ConsoleForm& form_;
  const ConsolePlaces places_;
  MacroLabels macros_;
  FocusRule focus_;
  bool oneTimeInitDone_ = false;
  bool destroyed_ = false;
  double dpiScaleX_ = 1.0, dpiScaleY_ = 1.0;
  double clientWidth_ = 0, clientHeight_ = 0;
  std::string qsoCopyPath_;
  KeyboardCommands keys_{*this};
  OptionDialogRunner* optionDialog_ = nullptr;
  // Holds the station by reference only, and outlives it: the station's shut-down may still
  // write the call field.
  QsoFields qso_;
  // Last: made once everything it may call back into exists, gone before any of it.
  Station station_;
};

}  // namespace sparkwheel

// The console's keyboard commands: every row of the key-down tables and the key-up rules
// against a target that records what it is asked, then the keys on the real console (memory
// controls, a recording serial port, no logging program running).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ids.h"
#include "console/keyboard_commands.h"
#include "console/support/console_rig.h"
#include "loglinks/hamlog_link.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;
using Calls = std::vector<std::string>;

// --- the tables on a recording target ------------------------------------------------------

const char* fieldName(QsoField field) {
  // There is no default label, so a compiler that checks enum switches can point out a QsoField
  // added later. None leaves the switch and ends at the final return, which gives every path a
  // value.
  switch (field) {
    case QsoField::HisCall:
      return "call";
    case QsoField::HisName:
      return "name";
    case QsoField::HisQth:
      return "qth";
    case QsoField::None:
      break;
  }
  return "none";
}

// The defaults are the state of the rows written with {}: HamLog logging, no capture, no field
// focused and speed 15. The expected steps follow from them, 16 after PageUp and 14 after
// PageDown, so a changed default changes the expectations of many rows.
struct TargetState {
  bool hold = false;
  bool capture = false;
  bool hamlog = true;
  bool autoCq = false;
  bool txEdit = false;
  int speed = 15;
  QsoField field = QsoField::None;
  bool fieldEmpty = true;
};

// The queries answer from s and leave no trace, while the commands append a line to calls. The
// list therefore holds only effects, in the order KeyboardCommands asked for them. Except for the
// speed, a command does not change what a later query answers.
class RecordingTarget final : public KeyCommandTarget {
 public:
  explicit RecordingTarget(TargetState state) : s(state) {}

  bool focusHold() const override { return s.hold; }
  bool callCaptureActive() override { return s.capture; }
  bool loggingIsHamLog() override { return s.hamlog; }
  bool autoCqActive() override { return s.autoCq; }
  bool txEditPause() override { return s.txEdit; }
  int transmitSpeedPosition() override { return s.speed; }
  QsoField focusedQsoField() override { return s.field; }
  // The field asked about is ignored and the same answer is given for each one. Which field the
  // key acted on shows only in the name that recallQsoField records.
  bool qsoFieldEmpty(QsoField) override { return s.fieldEmpty; }

  void markPaneEdited() override { calls.push_back("paneEdited"); }
  void focusTransmitPane() override { calls.push_back("focus tx"); }
  void caretToTransmitEnd() override { calls.push_back("caret tx end"); }
  void focusHisCallAtEnd() override { calls.push_back("focus call at end"); }
  void focusQsoField(QsoField f) override { calls.push_back(std::string("focus ") + fieldName(f)); }
  void recallQsoField(QsoField f) override {
    calls.push_back(std::string("recall ") + fieldName(f));
  }
  void applyFocusRule() override { calls.push_back("focus rule"); }
  void sendQsoToLog() override { calls.push_back("qso"); }
  void qsoFromKeyboard() override { calls.push_back("qso from keyboard"); }
  void saveQsoInLog() override { calls.push_back("save"); }
  void clearQso() override { calls.push_back("clear qso"); }
  void endCallCapture() override { calls.push_back("end capture"); }
  void setQthCaption(std::string_view c) override { calls.push_back("caption " + std::string(c)); }
  void txClear() override { calls.push_back("tx clear"); }
  // The step is written back to s, so that a second key in the same row counts on from it: two F10
  // events from 15 record 14 and then 13.
  void setTransmitSpeedFromKeys(int step) override {
    calls.push_back("speed " + std::to_string(step));
    s.speed = step;
  }
  // Only the request is recorded and s.txEdit keeps its value. Ticking and unticking are therefore
  // two rows with different starting states and not two presses in one row.
  void setTxEditPause(bool pause) override {
    calls.push_back(pause ? "tx edit on" : "tx edit off");
  }
  void queueMacro(int k) override { calls.push_back("macro " + std::to_string(k)); }
  // The command number is recorded in decimal, which is the form the tables compare with, as in
  // "request 101".
  void requestHamLogField(std::uint64_t command) override {
    calls.push_back("request " + std::to_string(command));
  }
  void captureCallFromReceivePane() override { calls.push_back("capture call"); }
  void remeasureSpeed() override { calls.push_back("remeasure"); }
  void keyDown() override { calls.push_back("key down"); }
  void keyUp() override { calls.push_back("key up"); }

  TargetState s;
  Calls calls;
};

// The last member tells a first press from the automatic repeat of a held key. It is false here
// and true in repeat(), and is otherwise the only difference between the two events.
KeyEvent down(Key key) {
  return {KeyEvent::Kind::Down, key, false};
}
KeyEvent repeat(Key key) {
  return {KeyEvent::Kind::Down, key, true};
}
KeyEvent up(Key key) {
  return {KeyEvent::Kind::Up, key, false};
}
// Windows reports a key pressed with Alt as a system key, and F10 even without Alt. That is why
// the F10 rows are built with this helper and the other function keys with down().
KeyEvent systemDown(Key key) {
  return {KeyEvent::Kind::SystemDown, key, false};
}
KeyEvent systemUp(Key key) {
  return {KeyEvent::Kind::SystemUp, key, false};
}

// One row is a starting state and a sequence of events played on a single KeyboardCommands object.
// Whatever an earlier key leaves held or latched still applies to the later keys of the row.
struct KeyCase {
  const char* name;
  TargetState state;
  std::vector<KeyEvent> keys;
  // What the target was asked, in order; "handled" where preTranslateKey kept a message from
  // its control.
  Calls expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name when a
// test fails, where it would otherwise print the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// The three instantiations below feed this one fixture. GoogleTest builds the test names from the
// row names, so these must be unique within their table and made of letters, digits and
// underscores only.
class KeyTables : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTables, DoWhatTheRowSays) {
  const KeyCase& c = GetParam();
  RecordingTarget target(c.state);
  KeyboardCommands keys(target);
  for (const KeyEvent& key : c.keys) {
    // The mark is added after the calls the key itself caused, so its place in the list shows
    // which key was kept from its control. In "speed 14", "handled", "speed 13", "handled" both
    // presses were.
    if (keys.preTranslateKey(key)) target.calls.push_back("handled");
  }
  // The whole list is compared, so a call too many or in another order fails the row just as a
  // missing one does. An empty expected list states that the key does nothing at all.
  EXPECT_EQ(target.calls, c.expected);
}

// This and the helpers that follow start from the default state and change just the members a row
// is about, which keeps the row independent of the order of members in TargetState.
TargetState hold() {
  TargetState s;
  s.hold = true;
  return s;
}
TargetState capturing(bool hamlog) {
  TargetState s;
  s.capture = true;
  s.hamlog = hamlog;
  return s;
}
TargetState logger32() {
  TargetState s;
  s.hamlog = false;
  return s;
}
TargetState atSpeed(int step) {
  TargetState s;
  s.speed = step;
  return s;
}
TargetState inField(QsoField field, bool empty) {
  TargetState s;
  s.field = field;
  s.fieldEmpty = empty;
  return s;
}
TargetState autoCqRunning() {
  TargetState s;
  s.autoCq = true;
  return s;
}
TargetState txEditOn() {
  TargetState s;
  s.txEdit = true;
  return s;
}

const Key S = Key::Shift, C = Key::Control;

// No key is released in these rows, so a Shift or Ctrl pressed first is still held for the next
// key. Pressing Ctrl sets the caption by itself, and each Ctrl row therefore begins with that
// call. At the ends of the speed range, 0 and 31, the step is held but still sent to the target:
// PageUp at 31 records "speed 31". In the capture row the QSO goes out before the capture ends.
// Ctrl+F4 makes its request with either logging program, while Ctrl+F2 makes its own only with
// HamLog.
INSTANTIATE_TEST_SUITE_P(
    KeyDown, KeyTables,
    ::testing::Values(
        KeyCase{
            "BackspaceWhileAFieldHoldsTheFocus", hold(), {down(Key::Backspace)}, {"paneEdited"}},
        KeyCase{"DeleteWhileAFieldHoldsTheFocus", hold(), {down(Key::Delete)}, {"paneEdited"}},
        KeyCase{"BackspaceWithoutTheHold", {}, {down(Key::Backspace)}, {}},
        KeyCase{"EnterDuringCaptureWithHamLog",
                capturing(true),
                {down(Key::Enter)},
                {"qso", "focus call at end", "end capture"}},
        KeyCase{"EnterDuringCaptureWithLogger32",
                capturing(false),
                {down(Key::Enter)},
                {"caret tx end", "focus tx"}},
        KeyCase{"EnterOtherwise", {}, {down(Key::Enter)}, {"caret tx end", "focus tx"}},
        KeyCase{"ShiftAloneDoesNothingYet", {}, {down(S)}, {}},
        KeyCase{"Ctrl", {}, {down(C)}, {"caption HisQTH (F3/4)"}},
        KeyCase{"Esc", {}, {down(Key::Escape)}, {"clear qso"}},
        KeyCase{"ShiftEsc", {}, {down(S), down(Key::Escape)}, {"tx clear", "focus rule"}},
        KeyCase{"PageUp", {}, {down(Key::PageUp)}, {"speed 16", "focus tx"}},
        KeyCase{"PageUpAtTheTop", atSpeed(31), {down(Key::PageUp)}, {"speed 31", "focus tx"}},
        KeyCase{"PageDown", {}, {down(Key::PageDown)}, {"speed 14", "focus tx"}},
        KeyCase{"PageDownAtTheBottom", atSpeed(0), {down(Key::PageDown)}, {"speed 0", "focus tx"}},
        KeyCase{"DownInAnEmptyField",
                inField(QsoField::HisName, true),
                {down(Key::Down)},
                {"recall name"}},
        KeyCase{"DownInAFieldWithText", inField(QsoField::HisQth, false), {down(Key::Down)}, {}},
        KeyCase{"DownOutsideTheFields", {}, {down(Key::Down)}, {}},
        KeyCase{"F1", {}, {down(Key::F1)}, {"focus call"}},
        KeyCase{"F2", {}, {down(Key::F2)}, {"focus name"}},
        KeyCase{"F3", {}, {down(Key::F3)}, {"focus qth"}},
        KeyCase{"CtrlF1WithHamLog",
                {},
                {down(C), down(Key::F1)},
                {"caption HisQTH (F3/4)", "request 101"}},
        KeyCase{"CtrlF2WithHamLog",
                {},
                {down(C), down(Key::F2)},
                {"caption HisQTH (F3/4)", "request 111"}},
        KeyCase{"CtrlF3WithHamLog",
                {},
                {down(C), down(Key::F3)},
                {"caption HisQTH (F3/4)", "request 112"}},
        KeyCase{
            "CtrlF2WithLogger32", logger32(), {down(C), down(Key::F2)}, {"caption HisQTH (F3/4)"}},
        KeyCase{"CtrlF4WithHamLog",
                {},
                {down(C), down(Key::F4)},
                {"caption HisQTH (F3/4)", "request 108"}},
        KeyCase{"CtrlF4WithLogger32",
                logger32(),
                {down(C), down(Key::F4)},
                {"caption HisQTH (F3/4)", "request 108"}},
        KeyCase{"F4", {}, {down(Key::F4)}, {"capture call"}},
        KeyCase{"F5", {}, {down(Key::F5)}, {"remeasure"}},
        KeyCase{"CtrlF5", {}, {down(C), down(Key::F5)}, {"caption HisQTH (F3/4)", "remeasure"}},
        KeyCase{"F6", {}, {down(Key::F6)}, {"qso from keyboard"}},
        KeyCase{"F7", {}, {down(Key::F7)}, {"save"}}, KeyCase{"F8", {}, {down(Key::F8)}, {}},
        KeyCase{"F9TicksTxEdit", {}, {down(Key::F9)}, {"tx edit on", "focus rule"}},
        KeyCase{"F9UnticksTxEdit", txEditOn(), {down(Key::F9)}, {"tx edit off", "focus rule"}},
        KeyCase{"F9StopsAutoCqAndLeavesTxEdit",
                autoCqRunning(),
                {down(Key::F9)},
                {"tx clear", "focus rule"}},
        KeyCase{"F11", {}, {down(Key::F11)}, {"speed 16"}},
        KeyCase{"F11AtTheTop", atSpeed(31), {down(Key::F11)}, {"speed 31"}},
        KeyCase{"F12", {}, {down(Key::F12)}, {"key down"}},
        KeyCase{"ShiftBeforeCtrl",
                {},
                {down(S), down(C), down(Key::F1)},
                {"caption HisQTH (F3/4)", "focus tx", "macro 1"}},
        KeyCase{"APlainF10IsNotTheConsoles", {}, {down(Key::F10)}, {}},
        KeyCase{"OtherKeys", hold(), {down(Key::Other)}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// F10 is kept from its control at the lower limit too, where the speed stays 0. With Shift it
// sends macro 10 and then applies the focus rule, which the macros on plain keys do not. The last
// row shows that a system key release is not treated like a plain one: Ctrl still counts for the
// F1 that follows, and the line keyed by F12 gets no "key up".
INSTANTIATE_TEST_SUITE_P(
    SystemKeys, KeyTables,
    ::testing::Values(
        KeyCase{"F10", {}, {systemDown(Key::F10)}, {"speed 14", "handled"}},
        KeyCase{"F10AtTheBottom", atSpeed(0), {systemDown(Key::F10)}, {"speed 0", "handled"}},
        KeyCase{"ShiftF10",
                {},
                {down(S), systemDown(Key::F10)},
                {"focus tx", "macro 10", "focus rule", "handled"}},
        KeyCase{"F10Repeated",
                {},
                {systemDown(Key::F10), {KeyEvent::Kind::SystemDown, Key::F10, true}},
                {"speed 14", "handled", "speed 13", "handled"}},
        // Alt with a function key is a system key the console leaves alone.
        KeyCase{"AltF1", {}, {systemDown(Key::F1)}, {}},
        KeyCase{"TheReleaseOfF10ChangesNothing",
                {},
                {down(C), down(Key::F12), systemUp(Key::F10), down(Key::F1)},
                {"caption HisQTH (F3/4)", "key down", "request 101"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A plain release of any key ends the Shift or Ctrl latch and lifts a line keyed by F12. The line
// is lifted once: the second release of F12 records nothing. Repeats of F12 each ask for the key
// down again, so three down events are answered by a single "key up". The caption goes back to its
// short form only if Ctrl had been pressed.
INSTANTIATE_TEST_SUITE_P(
    KeyUp, KeyTables,
    ::testing::Values(
        // The release of F1 ends the latch, although Shift is still held.
        KeyCase{"ShiftHeldOverTwoPressesOfF1",
                {},
                {down(S), down(Key::F1), up(Key::F1), down(Key::F1)},
                {"focus tx", "macro 1", "focus call"}},
        KeyCase{"CtrlPressedAndReleased",
                {},
                {down(C), up(C)},
                {"caption HisQTH (F3/4)", "caption HisQTH (F3)"}},
        KeyCase{"AReleaseWithoutCtrlLeavesTheCaption", {}, {down(Key::Other), up(Key::Other)}, {}},
        KeyCase{"F12LiftedByItsRelease",
                {},
                {down(Key::F12), up(Key::F12), up(Key::F12)},
                {"key down", "key up"}},
        KeyCase{"F12LiftedByTheReleaseOfAnotherKey",
                {},
                {down(Key::Other), down(Key::F12), up(Key::Other)},
                {"key down", "key up"}},
        KeyCase{"F12RepeatedKeysDownAgain",
                {},
                {down(Key::F12), repeat(Key::F12), repeat(Key::F12), up(Key::F12)},
                {"key down", "key down", "key down", "key up"}},
        KeyCase{"ShiftRepeatedKeepsTheLatch",
                {},
                {down(S), repeat(S), repeat(S), down(Key::F2)},
                {"focus tx", "macro 2"}},
        // A key held with Shift repeats the macro: no release comes between the repeats.
        KeyCase{"ShiftF3Repeated",
                {},
                {down(S), down(Key::F3), repeat(Key::F3)},
                {"focus tx", "macro 3", "focus tx", "macro 3"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Every macro but the tenth is a plain key with Shift; the tenth is the system key's.
TEST(KeyTables, ShiftWithAFunctionKeySendsItsMacro) {
  // Each pass makes a new target and a new KeyboardCommands. Shift is never released in the loop,
  // so a shared object would carry its latch and its recorded calls into the next key.
  for (int k = 1; k <= 12; ++k) {
    RecordingTarget target({});
    KeyboardCommands keys(target);
    // This relies on F1 to F12 being consecutive enumerators. For k = 10 it gives F1 + 9, which is
    // F10.
    const Key f = static_cast<Key>(static_cast<int>(Key::F1) + k - 1);
    keys.preTranslateKey(down(Key::Shift));
    const bool handled = keys.preTranslateKey(k == 10 ? systemDown(f) : down(f));
    const Calls expected = k == 10 ? Calls{"focus tx", "macro 10", "focus rule"}
                                   : Calls{"focus tx", "macro " + std::to_string(k)};
    EXPECT_EQ(target.calls, expected) << "F" << k;
    EXPECT_EQ(handled, k == 10) << "F" << k;
    // Shift+F12 has to send macro 12 and must not key the line as F12 alone does. For the other
    // keys the check states that none of them touches the manual key.
    EXPECT_FALSE(keys.manualKeyDown()) << "F" << k;
  }
}

// --- the keys on the console -----------------------------------------------------------------

class ConsoleKeys : public ::testing::Test {
 protected:
  // Writes the slots to a settings file and opens it on the console, so the values take the same
  // way as those of a real file. A test may call it again to load other settings into the same
  // console.
  void start(const testing::Slots& slots) { rig.open(rig.writeSettings("keys.spwl", slots)); }
  // Passes on whether the view kept the key from its control. The key stays held afterwards, so a
  // test that presses Shift or Ctrl this way has to release it or accept its effect on the next
  // key.
  bool press(Key key) { return rig.view->preTranslateKey(down(key)); }
  void release(Key key) { rig.view->preTranslateKey(up(key)); }
  // The release ends any latch, so keys sent with click() do not influence one another.
  void click(Key key) {
    press(key);
    release(key);
  }
  // Shift has to go down before the key, because the latch it sets decides what the key does. Both
  // are released at the end, which leaves no modifier for the next key.
  void shifted(Key key) {
    press(Key::Shift);
    press(key);
    release(key);
    release(Key::Shift);
  }

  ConsoleRig rig;
};

// The string applied in the last test of this file differs from this one only in having L where
// this has H, and with that one the QSO goes to Logger32.
constexpr const char* kHamLogOptions = "NMNNN1123NN5001218HNNA";

TEST_F(ConsoleKeys, ShiftF1QueuesTheMacroExpandedAndLeavesItsLabelAlone) {
  start({{slot::MacroText1, "cq de <MyCall> k"}, {slot::MyCall, "JA1XYZ"}});
  // Loading the settings may move the focus as well. Clearing the list here means that the single
  // request expected below comes from the key.
  rig.form.clearFocusRequests();
  shifted(Key::F1);
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> CQ DE JA1XYZ K");
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});
  // Shift+F12 is the Auto CQ text, typed: no run starts and its label stays enabled.
  start({{slot::MacroText12, "CQ TEST"}});
  shifted(Key::F12);
  EXPECT_FALSE(rig.view->station().transmitText().autoCqActive());
  EXPECT_TRUE(rig.c.autoCq.enabled());
  EXPECT_FALSE(rig.view->keyboard().manualKeyDown());
}

TEST_F(ConsoleKeys, SpeedKeysStepTheSliderWithoutWritingTheSettings) {
  // Step 30 is one below the top, so the first PageUp reaches 31 and the second one meets the
  // limit.
  start({{slot::TxSpeed, "30"}});
  // The flag is cleared before the first key, so the check at the end of the test speaks for the
  // speed keys alone.
  rig.view->document().setModified(false);
  press(Key::PageUp);
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 31);
  EXPECT_EQ(rig.view->station().keyingState().txSpeedStep.load(), 31);
  // The label's text at step 31 is kept for two comparisons: it must not change with the PageUp at
  // the limit, and must have changed once the slider is at 0.
  const std::string top = rig.c.transmitSpeedLabel.text();
  rig.form.clearFocusRequests();
  press(Key::PageUp);
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 31);
  EXPECT_EQ(rig.c.transmitSpeedLabel.text(), top);
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});

  // From 1 the two F10 presses go to 0 and stay there, so the second one exercises the lower
  // limit. F11 then steps up to 1.
  rig.c.transmitSpeedSlider.setPosition(1);
  rig.form.clearFocusRequests();
  EXPECT_TRUE(rig.view->preTranslateKey(systemDown(Key::F10)));
  EXPECT_TRUE(rig.view->preTranslateKey(systemDown(Key::F10)));
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 0);
  EXPECT_EQ(rig.view->station().keyingState().txSpeedStep.load(), 0);
  EXPECT_NE(rig.c.transmitSpeedLabel.text(), top);
  press(Key::F11);
  EXPECT_EQ(rig.view->station().keyingState().txSpeedStep.load(), 1);
  // F10 and F11 leave the focus where it is.
  EXPECT_TRUE(rig.form.focusRequests().empty());
  // The slider has been at 31, 0 and 1 by now, yet the document still holds the 30 it was loaded
  // with.
  EXPECT_EQ(rig.view->document().slotText(slot::TxSpeed), "30");
  EXPECT_FALSE(rig.view->document().isModified());
}

// After a step by hand, "<ORIGINAL>" no longer goes back to the speed before a speed tag.
TEST_F(ConsoleKeys, ASpeedKeyDropsTheSpeedATagSaved) {
  // The tag raises 20 to 22 and PageDown lowers that to 21. Had the saved speed survived the key,
  // "<ORIGINAL>" would bring back 20. The expected 21 shows that the tag found nothing to restore.
  start({{slot::TxSpeed, "20"}});
  TransmitText& text = rig.view->station().transmitText();
  text.queueForSending("<+2 UP>");
  // The tag only takes effect when it is processed, so the test does this itself after queueing.
  // The assertion ends the test here if it fails, since the later steps are counted from 22.
  ASSERT_TRUE(text.processSendTags());
  ASSERT_EQ(rig.c.transmitSpeedSlider.position(), 22);
  press(Key::PageDown);
  text.queueForSending("<ORIGINAL>");
  ASSERT_TRUE(text.processSendTags());
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 21);
}

TEST_F(ConsoleKeys, CtrlShowsF4OnTheQthFrameWhileHeld) {
  start({});
  EXPECT_EQ(rig.hisQthCaption.text(), "HisQTH (F3)");
  press(Key::Control);
  EXPECT_EQ(rig.hisQthCaption.text(), "HisQTH (F3/4)");
  release(Key::Control);
  EXPECT_EQ(rig.hisQthCaption.text(), "HisQTH (F3)");
}

TEST_F(ConsoleKeys, F12KeysTheLineUntilTheNextRelease) {
  // The key line is an output of the serial port named in the settings. The port must be open
  // before F12 can have a visible effect, hence the assertion that follows.
  start({{slot::KeyPort, "COM3"}, {slot::KeyLine, "RTS"}});
  ASSERT_TRUE(rig.ports.isOpen("COM3"));
  using platform::memory::SerialLine;
  press(Key::Other);  // held while F12 goes down
  press(Key::F12);
  EXPECT_TRUE(rig.ports.level("COM3", SerialLine::Rts));
  EXPECT_TRUE(rig.view->keyboard().manualKeyDown());
  // The key released is the one held since before F12. F12 itself has not come up, yet the line
  // drops and manualKeyDown() is false again.
  release(Key::Other);
  EXPECT_FALSE(rig.ports.level("COM3", SerialLine::Rts));
  EXPECT_FALSE(rig.view->keyboard().manualKeyDown());
}

TEST_F(ConsoleKeys, F9TogglesTxEditOrStopsAnAutoCqRun) {
  start({{slot::MacroText12, "CQ CQ"}});
  KeyingState& keying = rig.view->station().keyingState();
  click(Key::F9);
  EXPECT_TRUE(rig.c.txEdit.checked());
  EXPECT_TRUE(keying.txEditPause.load());
  click(Key::F9);
  EXPECT_FALSE(rig.c.txEdit.checked());
  EXPECT_FALSE(keying.txEditPause.load());

  TransmitText& text = rig.view->station().transmitText();
  // The Auto CQ run is set up by hand in its three parts: the queued text, the active flag and the
  // greyed label. F9 has to undo all three, and the TX edit box must stay unticked although the
  // same key toggles it outside a run.
  text.queueForSending("CQ CQ");
  text.setAutoCqActive(true);
  rig.c.autoCq.setEnabled(false);
  click(Key::F9);
  EXPECT_FALSE(text.autoCqActive());
  EXPECT_TRUE(rig.c.autoCq.enabled());
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
  EXPECT_FALSE(rig.c.txEdit.checked());
  EXPECT_FALSE(keying.txEditPause.load());
}

TEST_F(ConsoleKeys, DownBringsBackWhatAnEmptiedFieldHeldWhenLeft) {
  start({});
  // The focus changes are reported to the view directly, true for gained and false for lost.
  // "TARO" has to be in the field when the focus leaves, because that is the text Down brings back
  // after the field was emptied.
  rig.view->onFocus({ids::kHisNameEdit, true});
  rig.c.hisName.setText("TARO");
  rig.view->onFocus({ids::kHisNameEdit, false});
  rig.view->onFocus({ids::kHisNameEdit, true});
  rig.c.hisName.setText("");
  click(Key::Down);
  EXPECT_EQ(rig.c.hisName.text(), "TARO");
  rig.c.hisName.setText("JIRO");
  click(Key::Down);
  EXPECT_EQ(rig.c.hisName.text(), "JIRO");
  // Out of the fields the arrow is the control's own.
  rig.view->onFocus({ids::kHisNameEdit, false});
  rig.c.hisName.setText("");
  click(Key::Down);
  EXPECT_EQ(rig.c.hisName.text(), "");
}

TEST_F(ConsoleKeys, F4TakesTheCallOutOfTheReceivedText) {
  start({});
  rig.c.receivePane.setCaret(-1);
  // Of the words CQ, DE, JA1ABC and K only the call may reach the call field.
  rig.c.receivePane.insert("CQ CQ DE JA1ABC K");
  click(Key::F4);
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
}

TEST_F(ConsoleKeys, BackspaceMarksThePaneEditedOnlyWhileAFieldHoldsTheFocus) {
  start({});
  KeyingState& keying = rig.view->station().keyingState();
  // With the hold already on, the Backspace below would mark the pane and the first half of the
  // test would mean nothing.
  ASSERT_FALSE(rig.view->focusHold());
  click(Key::Backspace);
  EXPECT_FALSE(keying.paneEdited.load());
  rig.view->onFocus({ids::kTransmitPane, true});
  // The flag was still clear after the Backspace, so it can only have been set by this Delete, now
  // that the transmit pane has reported the focus.
  click(Key::Delete);
  EXPECT_TRUE(keying.paneEdited.load());
}

TEST_F(ConsoleKeys, EscClearsTheQsoAndShiftEscTheTransmitPane) {
  start({});
  rig.c.hisCall.setText("JA1ABC");
  rig.view->station().transmitText().queueForSending("QRZ");
  shifted(Key::Escape);
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
  // Shift+Esc emptied the pane, so the text is queued again to show that plain Esc leaves it there
  // while it clears the call.
  rig.view->station().transmitText().queueForSending("QRZ");
  click(Key::Escape);
  EXPECT_EQ(rig.c.hisCall.text(), "");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> QRZ");
}

// No HamLog runs: the keyboard's QSO reports in the receive pane, the button's in a box.
TEST_F(ConsoleKeys, F6AndEnterDuringCaptureHandTheQsoToHamLog) {
  start({{slot::OptionFlags, kHamLogOptions}});
  click(Key::F6);
  EXPECT_NE(rig.c.receivePane.text().find("HamLog not found"), std::string::npos);
  EXPECT_TRUE(rig.messages().empty());

  ReceivedText& received = rig.view->station().receivedText();
  received.startCallCapture();
  rig.form.clearFocusRequests();
  // During a capture Enter takes the same way as the QSO button, so the missing HamLog is reported
  // in a message box and not in the receive pane as for F6. It also ends the capture, restores the
  // caption and puts the caret at the end of the call field.
  click(Key::Enter);
  EXPECT_EQ(rig.messages(), std::vector<std::string>{std::string(HamLogLink::kStartHamLog)});
  EXPECT_FALSE(received.callCaptureActive());
  EXPECT_EQ(rig.c.hisCallCaption.text(), "HisCall (F1)");
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kHisCallEdit});
  EXPECT_EQ(rig.form.caretsToEnd(), std::vector<int>{ids::kHisCallEdit});

  // Without the capture Enter goes to the end of the transmit pane.
  rig.view->station().transmitText().queueForSending("QRZ");
  // The caret is moved to the start first, so that Enter has to move it. The pane then holds "TX>
  // QRZ", which is seven characters, and the empty selection at 7 is its end.
  rig.c.transmitPane.setCaret(0);
  rig.form.clearFocusRequests();
  click(Key::Enter);
  EXPECT_EQ(rig.c.transmitPane.selection(), std::make_pair(7, 7));
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});
  // The one message is that of the first Enter, so this Enter sent no QSO.
  EXPECT_EQ(rig.messages().size(), 1u);
}

// The keys and the buttons log to the program the options in force chose: HamLog until a
// string naming Logger32 is applied, whatever the document holds meanwhile.
TEST(LoggingProgram, IsTheOneTheAppliedOptionsChose) {
  ConsoleRig rig;
  rig.start();
  // The QSO button, and whether Logger32's driver took it (it reports a missing Logger32 in
  // the receive pane, HamLog's in a message box).
  const auto qsoWentToLogger32 = [&rig] {
    const auto reports = [&rig] {
      const std::string text = rig.c.receivePane.text();
      int n = 0;
      // Each search begins one character after the last hit, and the loop ends when nothing more
      // is found.
      for (auto at = text.find("Logger32 not found"); at != std::string::npos;
           at = text.find("Logger32 not found", at + 1)) {
        ++n;
      }
      return n;
    };
    // Earlier reports can still stand in the receive pane, so finding the text would prove
    // nothing. Only a count that grew with this click shows that Logger32's driver took the QSO.
    const int before = reports();
    rig.view->onButtonClicked(ids::kQsoButton);
    return reports() > before;
  };
  // The Sound menu keeps the string in force in the document, its logging letter "N"
  // among it: the console still logs to HamLog.
  ASSERT_TRUE(rig.view->onCommand(ids::kSoundReceiveAids));
  ASSERT_FALSE(rig.view->document().slotText(slot::OptionFlags).empty());
  EXPECT_FALSE(qsoWentToLogger32());
  EXPECT_EQ(rig.messages(), std::vector<std::string>{std::string(HamLogLink::kStartHamLog)});
  EXPECT_TRUE(rig.view->station().loggingIsHamLog());

  rig.open(rig.writeSettings("l32.spwl", {{slot::OptionFlags, "NMNNN1123NN5001218LNNA"}}));
  EXPECT_TRUE(qsoWentToLogger32());
  // File > New applies nothing: Logger32 stays the program (its search timer still runs).
  rig.fileNew();
  ASSERT_TRUE(rig.view->document().slotText(slot::OptionFlags).empty());
  EXPECT_TRUE(qsoWentToLogger32());
  EXPECT_FALSE(rig.view->station().loggingIsHamLog());
  // The only message box is still that of the first QSO. Neither of the two that went to Logger32
  // opened one.
  EXPECT_EQ(rig.messages().size(), 1u);
}

}  // namespace
}  // namespace sparkwheel

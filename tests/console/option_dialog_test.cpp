// The option dialog: what each control shows of the option string and what it writes back,
// the coupled radio sets, the hours, Enter through the own-data edits, and what OK and the
// other ways out do to a running console.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "console/ids.h"
#include "console/option_dialog.h"
#include "console/support/console_rig.h"
#include "settings/settings_slots.h"
#include "transmit/transcript_file.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;
namespace id = ids::option;

// Positions are zero-based: 1 font, 2 to 4 echo, transcript and QSO copy, 5 to 8 the dot, dash,
// letter space and word space digits, 9 PTT lead, 10 and 11 the edit stop and 5nn boxes, 12 to 17
// three two-digit hours, 18 logging program, 19 PTT control, 20 mode. The tests below address the
// string by these numbers.
constexpr std::string_view kDefault = OptionString::kDefault;  // "NMNNN1123NN5001218NNNA"

// The default options with `letters` from position `pos` on.
std::string with(std::size_t pos, std::string_view letters,
                 std::string base = std::string(kDefault)) {
  // Overwrites in place, so the length holds as long as the letters end inside the string:
  // with(18, "HH") gives NMNNN1123NN5001218HHNA. Letters running past the end would lengthen it,
  // and a position beyond the end throws. Passing another with() as base combines edits.
  base.replace(pos, letters.size(), letters);
  return base;
}

// The own-data texts start empty, which suits tests that look at the option string alone.
COption dialogOver(const std::string& options) {
  return COption(OptionString(options), OwnTexts{});
}

// --- every position: what opening shows, what an edit writes -------------------------------

struct PositionCase {
  // Becomes the last part of the test's name through the generator at the end of the suite, so it
  // must be unique in the list and hold only letters, digits and underscores.
  const char* name;
  std::string opened;                         // the option string the dialog opens over
  // Checked before the edit, on the freshly opened dialog.
  std::function<bool(const COption&)> shows;  // what its controls show
  std::function<void(COption&)> edit;         // the operator's edit
  std::string written;                        // the working string after it
};

// True when the set's ticks are exactly the one named, so a second tick fails as surely as a
// missing one. If `ticked` is not in the set, the result is true only when nothing in the set is
// ticked.
bool onlyTicked(const COption& d, std::initializer_list<int> set, int ticked) {
  for (int b : set) {
    if (d.checked(b) != (b == ticked)) return false;
  }
  return true;
}

constexpr std::initializer_list<int> kFont = {id::kFontSmall, id::kFontNormal, id::kFontLarge};
constexpr std::initializer_list<int> kLead = {id::kPttLeadOff, id::kPttLead25, id::kPttLead50,
                                              id::kPttLead100, id::kPttLead200};
constexpr std::initializer_list<int> kLog = {id::kLogHamLog, id::kLogLogger32};
constexpr std::initializer_list<int> kPtt = {id::kPttSerial, id::kPttHamLog};
// These two are check boxes, not radio buttons: both can be clear, as after unticking one or when
// position 20 holds neither C nor A.
constexpr std::initializer_list<int> kMode = {id::kModeCw, id::kModeA1a};

class Positions : public ::testing::TestWithParam<PositionCase> {};

// Runs one table row through a single dialog: open, look, edit, compare. The expected string is
// compared whole, so an edit that disturbs a neighbouring position fails too.
TEST_P(Positions, OpenShowsAndEditWrites) {
  const PositionCase& c = GetParam();
  COption dialog = dialogOver(c.opened);
  // Opening must not tidy the string. Letters and digits the controls cannot show, such as the 7
  // in the dot position, stay as they are until their own control is used.
  EXPECT_EQ(dialog.optionString(), c.opened);
  EXPECT_TRUE(c.shows(dialog));
  c.edit(dialog);
  EXPECT_EQ(dialog.optionString(), c.written);
  // An edit replaces characters and never inserts any; a change of length would shift the
  // positions behind it.
  EXPECT_EQ(dialog.optionString().size(), OptionString::kLength);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, Positions,
    ::testing::Values(
        PositionCase{"FontSmall", with(1, "S"),
                     [](const COption& d) { return onlyTicked(d, kFont, id::kFontSmall); },
                     [](COption& d) { d.onRadioClicked(id::kFontLarge); }, with(1, "L")},
        PositionCase{"FontNormalByDefault", std::string(kDefault),
                     [](const COption& d) { return onlyTicked(d, kFont, id::kFontNormal); },
                     [](COption& d) { d.onRadioClicked(id::kFontSmall); }, with(1, "S")},
        // Any other letter shows Large; the buttons rewrite the filler at 0 as well.
        PositionCase{"FontOtherLetterAndFiller", with(0, "XQ"),
                     [](const COption& d) { return onlyTicked(d, kFont, id::kFontLarge); },
                     [](COption& d) { d.onRadioClicked(id::kFontNormal); }, with(0, "NM")},
        PositionCase{"MonitorEcho", with(2, "R"),
                     [](const COption& d) { return d.checked(id::kMonitorEcho); },
                     [](COption& d) { d.onCheckBoxClicked(id::kMonitorEcho, false); },
                     std::string(kDefault)},
        PositionCase{"Transcript", std::string(kDefault),
                     [](const COption& d) { return !d.checked(id::kTranscript); },
                     [](COption& d) { d.onCheckBoxClicked(id::kTranscript, true); }, with(3, "S")},
        PositionCase{
            "QsoCopy", with(4, "P"), [](const COption& d) { return d.checked(id::kQsoCopy); },
            [](COption& d) { d.onCheckBoxClicked(id::kQsoCopy, false); }, std::string(kDefault)},
        // A digit outside a list opens on that list's fallback.
        PositionCase{"DotOutsideItsList", with(5, "7"),
                     [](const COption& d) { return d.comboIndex(id::kDotWeight) == 1; },
                     [](COption& d) { d.onComboSelection(id::kDotWeight, 5); }, with(5, "5")},
        PositionCase{"Dash", with(6, "8"),
                     [](const COption& d) {
                       // The digit is the list index itself: 8 selects item 8, whose text is the
                       // weight 4.5.
                       return d.comboIndex(id::kDashWeight) == 8 &&
                              COption::comboItems(id::kDashWeight)[8] == "4.5";
                     },
                     [](COption& d) { d.onComboSelection(id::kDashWeight, 0); }, with(6, "0")},
        PositionCase{"DashNotADigit", with(6, "x"),
                     [](const COption& d) { return d.comboIndex(id::kDashWeight) == 1; },
                     [](COption& d) { d.onComboSelection(id::kDashWeight, 9); },  // no item 9
                     with(6, "x")},
        PositionCase{"LetterSpaceOutsideItsList", with(7, "6"),
                     [](const COption& d) { return d.comboIndex(id::kLetterSpaceWeight) == 2; },
                     [](COption& d) { d.onComboSelection(id::kLetterSpaceWeight, 4); },
                     with(7, "4")},
        PositionCase{"WordSpaceOutsideItsList", with(8, "9"),
                     [](const COption& d) { return d.comboIndex(id::kWordSpaceWeight) == 3; },
                     [](COption& d) { d.onComboSelection(id::kWordSpaceWeight, 0); }, with(8, "0")},
        PositionCase{"PttLead100", with(9, "C"),
                     [](const COption& d) { return onlyTicked(d, kLead, id::kPttLead100); },
                     [](COption& d) { d.onRadioClicked(id::kPttLead25); }, with(9, "A")},
        PositionCase{"PttLeadOtherLetterShowsOff", with(9, "Z"),
                     [](const COption& d) { return onlyTicked(d, kLead, id::kPttLeadOff); },
                     [](COption& d) { d.onRadioClicked(id::kPttLead200); }, with(9, "D")},
        PositionCase{"PttLeadOff", with(9, "B"),
                     [](const COption& d) { return onlyTicked(d, kLead, id::kPttLead50); },
                     [](COption& d) { d.onRadioClicked(id::kPttLeadOff); }, with(9, "N")},
        PositionCase{"TxEditStop", std::string(kDefault),
                     [](const COption& d) { return !d.checked(id::kTxEditStop); },
                     [](COption& d) { d.onCheckBoxClicked(id::kTxEditStop, true); }, with(10, "S")},
        PositionCase{"HisRst5nn", std::string(kDefault),
                     [](const COption& d) { return d.checked(id::kHisRst5nn); },
                     [](COption& d) { d.onCheckBoxClicked(id::kHisRst5nn, false); }, with(11, "N")},
        PositionCase{"GreetingHours", with(12, "031119"),
                     [](const COption& d) {
                       // The six digits split into 03, 11 and 19. The edit shows the hour without
                       // its leading zero, and an up-down's position can be asked for by the id of
                       // its edit as well, as for the middle hour here.
                       return d.upDownPosition(id::kGmUpDown) == 3 &&
                              d.hourText(id::kGmHourEdit) == "3" &&
                              d.upDownPosition(id::kGaHourEdit) == 11 &&
                              d.upDownPosition(id::kGeUpDown) == 19;
                     },
                     [](COption& d) {
                       // The step moves 11 to 12 on the control only; the loss of focus then
                       // writes it as two digits at positions 14 and 15.
                       d.stepUpDown(id::kGaUpDown, 1);
                       d.onFocusLost(id::kGaHourEdit);
                     },
                     with(12, "031219")},
        // Hours outside a range stop at its nearer end; no digits open on the default hour.
        PositionCase{"GreetingHoursOutsideTheirRanges", with(12, "091xx9"),
                     [](const COption& d) {
                       // The pairs are 09, 1x and x9. 09 is above the first range and stops at 4;
                       // one non-digit is enough to spoil a pair, so the other two open on 12 and
                       // 18.
                       return d.upDownPosition(id::kGmUpDown) == 4 &&
                              d.upDownPosition(id::kGaUpDown) == 12 &&
                              d.upDownPosition(id::kGeUpDown) == 18;
                     },
                     [](COption& d) {
                       // Only the first and last edits lose the focus, so 09 becomes 04 and x9
                       // becomes 18, while the middle pair keeps its 1x although its control shows
                       // 12.
                       d.onFocusLost(id::kGmHourEdit);
                       d.onFocusLost(id::kGeHourEdit);
                     },
                     with(12, "041x18")},
        PositionCase{"LoggingProgramHamLog", with(18, "H"),
                     [](const COption& d) { return onlyTicked(d, kLog, id::kLogHamLog); },
                     [](COption& d) { d.onRadioClicked(id::kLogLogger32); }, with(18, "L")},
        PositionCase{"LoggingProgramOtherLetterShowsLogger32", std::string(kDefault),
                     [](const COption& d) { return onlyTicked(d, kLog, id::kLogLogger32); },
                     [](COption& d) { d.onRadioClicked(id::kLogHamLog); }, with(18, "H")},
        PositionCase{"PttControlHamLog", with(18, "HH"),
                     [](const COption& d) { return onlyTicked(d, kPtt, id::kPttHamLog); },
                     [](COption& d) { d.onRadioClicked(id::kPttSerial); }, with(18, "HN")},
        PositionCase{"ModeCw", with(20, "C"),
                     [](const COption& d) { return onlyTicked(d, kMode, id::kModeCw); },
                     [](COption& d) { d.onCheckBoxClicked(id::kModeA1a, true); }, with(20, "A")},
        PositionCase{"ModeA1aUnticked", with(20, "A"),
                     [](const COption& d) { return onlyTicked(d, kMode, id::kModeA1a); },
                     [](COption& d) { d.onCheckBoxClicked(id::kModeA1a, false); }, with(20, "N")},
        PositionCase{
            "ModeOtherLetterTicksNeither", with(20, "Q"),
            [](const COption& d) { return !d.checked(id::kModeCw) && !d.checked(id::kModeA1a); },
            [](COption& d) { d.onCheckBoxClicked(id::kModeCw, true); }, with(20, "C")}),
    [](const auto& row) { return std::string(row.param.name); });

// Both boxes write to position 20, so ticking one has to clear the other or the controls would
// show a state the single letter cannot hold. Going to A1A and back ends on the starting string.
TEST(OptionDialog, ModeBoxesExcludeEachOther) {
  COption d = dialogOver(with(20, "C"));
  d.onCheckBoxClicked(id::kModeA1a, true);
  EXPECT_FALSE(d.checked(id::kModeCw));
  EXPECT_TRUE(d.checked(id::kModeA1a));
  d.onCheckBoxClicked(id::kModeCw, true);
  EXPECT_TRUE(d.checked(id::kModeCw));
  EXPECT_FALSE(d.checked(id::kModeA1a));
  EXPECT_EQ(d.optionString(), with(20, "C"));
}

TEST(OptionDialog, LoggerAndPttSetsAreCoupled) {
  // Logger32 takes no PTT commands: choosing it puts PTT back on the serial lines.
  COption d = dialogOver(with(18, "HH"));
  // One click changes two positions: 18 from H to L and 19 from H to N.
  d.onRadioClicked(id::kLogLogger32);
  EXPECT_TRUE(onlyTicked(d, kLog, id::kLogLogger32));
  EXPECT_TRUE(onlyTicked(d, kPtt, id::kPttSerial));
  EXPECT_EQ(d.optionString(), with(18, "LN"));

  // PTT through HamLog makes HamLog the logging program too.
  d.onRadioClicked(id::kPttHamLog);
  EXPECT_TRUE(onlyTicked(d, kLog, id::kLogHamLog));
  EXPECT_TRUE(onlyTicked(d, kPtt, id::kPttHamLog));
  EXPECT_EQ(d.optionString(), with(18, "HH"));

  // Neither of the other two buttons moves the other set.
  d.onRadioClicked(id::kLogHamLog);
  // Going back to the serial lines changes only position 19, which leaves HN: HamLog may log while
  // PTT stays on the serial lines.
  d.onRadioClicked(id::kPttSerial);
  EXPECT_TRUE(onlyTicked(d, kLog, id::kLogHamLog));
  EXPECT_EQ(d.optionString(), with(18, "HN"));
}

// Stepping changes the up-down and the text of its edit at once, but the option string follows
// only when that edit loses the focus. The checks therefore look at both sides separately.
TEST(OptionDialog, HourUpDownsStopAtTheirRangesAndWriteOnlyWhenTheEditLosesTheFocus) {
  COption d = dialogOver(std::string(kDefault));
  EXPECT_EQ(COption::upDownRange(id::kGmUpDown).min, 0);
  EXPECT_EQ(COption::upDownRange(id::kGmUpDown).max, 4);
  EXPECT_EQ(COption::upDownRange(id::kGaHourEdit).min, 10);
  EXPECT_EQ(COption::upDownRange(id::kGeUpDown).max, 20);

  // Already at the lower end, so the step down has no effect; it does not wrap round to 4.
  d.stepUpDown(id::kGmUpDown, -1);
  EXPECT_EQ(d.upDownPosition(id::kGmUpDown), 0);
  // Six steps from 0 would reach 6, but the range ends at 4. The single step down after it gives
  // 3, which shows the extra steps were not remembered.
  for (int i = 0; i < 6; ++i) d.stepUpDown(id::kGmUpDown, 1);
  EXPECT_EQ(d.upDownPosition(id::kGmUpDown), 4);
  d.stepUpDown(id::kGmUpDown, -1);
  EXPECT_EQ(d.hourText(id::kGmHourEdit), "3");
  // Not yet written: only the edit's loss of the focus writes it, and another control's
  // does not.
  EXPECT_EQ(d.optionString(), kDefault);
  // The up-down's own id does not count as its edit, so the 3 stays unwritten. The second call
  // concerns the noon hour, which still stands at its default 12 and so leaves the string equal.
  d.onFocusLost(id::kGmUpDown);
  d.onFocusLost(id::kGaHourEdit);
  EXPECT_EQ(d.optionString(), kDefault);
  d.onFocusLost(id::kGmHourEdit);
  EXPECT_EQ(d.optionString(), with(12, "03"));

  // A position set directly is held to the range as well: 99 becomes 20. The result 031220 keeps
  // the 03 written before and the untouched 12.
  d.setUpDownPosition(id::kGeUpDown, 99);
  d.onFocusLost(id::kGeHourEdit);
  EXPECT_EQ(d.optionString(), with(12, "031220"));
}

// Enter goes round in the order call, name, QTH, other data and back to call. It returns the id of
// the edit to go to, or 0 for OK while no own-data edit has had the focus.
TEST(OptionDialog, EnterMovesThroughTheOwnDataEditsOnceOneHasHadTheFocus) {
  COption d = dialogOver(std::string(kDefault));
  d.onFocusGained(id::kTranscript);
  EXPECT_EQ(d.onEnter(), 0);  // OK
  d.onFocusGained(id::kMyQth);
  // The two calls have no focus message between them: the first answer itself becomes the place
  // the next Enter goes on from, which is how the second wraps round to the call.
  EXPECT_EQ(d.onEnter(), id::kOtherData);
  EXPECT_EQ(d.onEnter(), id::kMyCall);
  // The focus on a check box since: Enter still goes on from the edit last focused.
  d.onFocusGained(id::kMyCall);
  d.onFocusGained(id::kQsoCopy);
  EXPECT_EQ(d.onEnter(), id::kMyName);
  EXPECT_EQ(d.onEnter(), id::kMyQth);
}

// --- the dialog on a running console -------------------------------------------------------

// The operator's part: what the dialog's controls do, then OK (true) or another way out.
class ScriptedDialog final : public OptionDialogRunner {
 public:
  // The script gets the live dialog, acts on it and returns how it was closed. Expectations inside
  // it check what the dialog shows on opening.
  explicit ScriptedDialog(std::function<bool(COption&)> script) : script_(std::move(script)) {}
  bool runModal(COption& dialog) override {
    ++runs;
    return script_(dialog);
  }
  // Counts the openings, so that a command which never opens the dialog, or opens it twice, can be
  // told from a good run.
  int runs = 0;

 private:
  std::function<bool(COption&)> script_;
};

struct DialogRig : ConsoleRig {
  // A console started with a settings file in the rig's folder, so stores mark it modified
  // and a transcript has a folder.
  explicit DialogRig(const testing::Slots& slots = {}) {
    start(writeSettings("station.spwl", slots));
    // The sample text goes in behind the prompts, so the panes read "RX> CQ DE JA1ABC" and "TX>
    // QRZ". Tests tell a cleared pane from an untouched one by whether this text is still there.
    c.receivePane.setCaret(-1);
    c.receivePane.insert("CQ DE JA1ABC");
    c.transmitPane.setCaret(-1);
    c.transmitPane.insert("QRZ");
    // Clears the focus requests from start-up and notes how many pane fonts were set by then, so
    // later checks see only what the Option command did.
    form.clearFocusRequests();
    fontsAtStart = form.paneFonts().size();
  }
  // Runs the Option command with this operator.
  bool runDialog(std::function<bool(COption&)> script) {
    // Samples the receiver's flag while the dialog is open and before the script acts; once the
    // command returns, the receiver is on again and the pause could no longer be seen.
    ScriptedDialog dialog([this, script](COption& d) {
      receiveWhileOpen = view->station().receiveShared().receiveEnabled.load();
      return script(d);
    });
    // The runner is a local object, so the view's pointer to it is set back to null before this
    // function returns. A test can then call this several times with different scripts.
    view->setOptionDialogRunner(&dialog);
    const bool handled = view->onCommand(ids::kOption);
    view->setOptionDialogRunner(nullptr);
    return handled && dialog.runs == 1;
  }
  CSparkwheelDoc& doc() { return view->document(); }
  // Starts true, so a test expecting the receiver to be off fails if the dialog was never opened.
  bool receiveWhileOpen = true;
  std::size_t fontsAtStart = 0;
};

// OK with no change must not even store the default string: the option slot stays empty and the
// document unmodified. Restarting the receiver and returning the focus to the transmit pane happen
// regardless.
TEST(OptionDialogOk, UntouchedStoresNothingAndClearsNoPaneButStartsTheReceiverAgain) {
  DialogRig rig;
  ASSERT_TRUE(rig.runDialog([](COption&) { return true; }));
  EXPECT_FALSE(rig.receiveWhileOpen);
  EXPECT_FALSE(rig.doc().isModified());
  EXPECT_EQ(rig.doc().slotText(slot::OptionFlags), "");
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DE JA1ABC");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> QRZ");
  EXPECT_EQ(rig.form.paneFonts().size(), rig.fontsAtStart);
  EXPECT_TRUE(rig.view->station().receiveShared().receiveEnabled.load());
  EXPECT_TRUE(rig.view->station().decoder().speedSamplesRestartPending());
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
}

// Own data and the option string are stored independently: a new call fills its slot while the
// option slot stays empty. The new call must also reach the placeholders straight away, without
// reopening the file.
TEST(OptionDialogOk, MyCallAloneStoresSlot45) {
  DialogRig rig({{slot::MyCall, "JA1ABC"}, {slot::MyName, "TARO"}});
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    EXPECT_EQ(d.ownText(id::kMyCall), "JA1ABC");
    EXPECT_EQ(d.ownText(id::kMyName), "TARO");
    d.setOwnText(id::kMyCall, "JA1XYZ");
    return true;
  }));
  EXPECT_EQ(rig.doc().slotText(slot::MyCall), "JA1XYZ");
  EXPECT_EQ(rig.doc().slotText(slot::MyName), "TARO");
  EXPECT_EQ(rig.doc().slotText(slot::OptionFlags), "");
  EXPECT_EQ(rig.view->station().transmitText().expandPlaceholders("DE <MyCall> <MyName>"),
            "DE JA1XYZ TARO");
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DE JA1ABC");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> QRZ");
  EXPECT_EQ(rig.form.paneFonts().size(), rig.fontsAtStart);
}

TEST(OptionDialogOk, AWeightAloneStoresTheStringAndUpdatesTheSpeedLabelWithoutClearingPanes) {
  DialogRig rig;
  // Taken before the command because the check below asks only that the label differs, not for a
  // particular text.
  const std::string labelBefore = rig.c.transmitSpeedLabel.text();
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onComboSelection(id::kDashWeight, 8);  // 4.5
    return true;
  }));
  EXPECT_EQ(rig.doc().slotText(slot::OptionFlags), with(6, "8"));
  EXPECT_EQ(rig.view->station().optionString(), with(6, "8"));
  // The chosen index 8 goes into the string as the digit 8 and reaches the keying as 4.5, the
  // weight of that list item.
  EXPECT_DOUBLE_EQ(rig.view->station().keyingState().dashWeight.load(), 4.5);
  EXPECT_NE(rig.c.transmitSpeedLabel.text(), labelBefore);
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DE JA1ABC");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> QRZ");
  EXPECT_TRUE(rig.doc().isModified());
  EXPECT_EQ(rig.doc().slotText(slot::MyCall), "");

  // The next opening shows what was applied.
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    EXPECT_EQ(d.comboIndex(id::kDashWeight), 8);
    return false;
  }));
}

// The panes are emptied down to their prompts, so "QRZ", still waiting to be sent, is lost with
// the received text. Weight and own-data changes keep both.
TEST(OptionDialogOk, AFontChangeClearsBothPanesAndTheTextWaitingToBeSent) {
  DialogRig rig;
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onRadioClicked(id::kFontLarge);
    return true;
  }));
  EXPECT_EQ(rig.form.paneFonts().back(), CSparkwheelView::kLargeFont);
  EXPECT_EQ(rig.c.receivePane.text(), "RX> ");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
  EXPECT_EQ(rig.doc().slotText(slot::OptionFlags), with(1, "L"));
}

TEST(OptionDialogOk, EveryOtherOptionIsPutInForce) {
  DialogRig rig;
  // HamLog is not running: its probe finds nothing, and nothing is sent anywhere.
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onCheckBoxClicked(id::kMonitorEcho, true);
    d.onCheckBoxClicked(id::kQsoCopy, true);
    d.onComboSelection(id::kDotWeight, 0);
    d.onComboSelection(id::kLetterSpaceWeight, 5);
    d.onComboSelection(id::kWordSpaceWeight, 5);
    d.onRadioClicked(id::kPttLead200);
    d.onCheckBoxClicked(id::kTxEditStop, true);
    d.onCheckBoxClicked(id::kHisRst5nn, false);
    // This one click also switches the logging program to HamLog, which the checks on both and the
    // HH at positions 18 and 19 rely on.
    d.onRadioClicked(id::kPttHamLog);
    return true;
  }));
  Station& s = rig.view->station();
  const KeyingState& k = s.keyingState();
  EXPECT_TRUE(k.monitorEcho.load());
  EXPECT_TRUE(s.qsoCopy());
  // The combos were set by index, and the lists are not linear: dot item 0 is 0.9, letter space
  // item 5 is 5.0 and word space item 5 is 9.0.
  EXPECT_DOUBLE_EQ(k.dotWeight.load(), 0.9);
  EXPECT_DOUBLE_EQ(k.letterSpaceWeight.load(), 5.0);
  EXPECT_DOUBLE_EQ(k.wordSpaceWeight.load(), 9.0);
  EXPECT_EQ(k.pttLeadMs.load(), 200);
  EXPECT_TRUE(k.txEditPause.load());
  EXPECT_TRUE(rig.c.txEdit.checked());
  EXPECT_FALSE(s.hisRst5nn());
  EXPECT_TRUE(s.loggingIsHamLog());
  EXPECT_EQ(s.keyLine().pttControl(), PttControl::HamLog);
  // The whole string is compared: the untouched font, transcript letter, dash digit, hours and
  // mode keep their defaults between the changed positions.
  EXPECT_EQ(rig.doc().slotText(slot::OptionFlags), "NMRNP0155DSN001218HHNA");

  // A PTT letter outside the table leaves the lead as it was (the string came from a file).
  rig.open(rig.writeSettings("odd.spwl", {{slot::OptionFlags, with(9, "Q")}}));
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    // Some change is needed here, since an untouched OK applies nothing. The dialog shows the lead
    // as off for the letter Q, yet the 200 ms in force must survive.
    d.onCheckBoxClicked(id::kQsoCopy, true);
    EXPECT_TRUE(d.checked(id::kPttLeadOff));
    return true;
  }));
  EXPECT_EQ(s.keyingState().pttLeadMs.load(), 200);
}

// A period of 0 means the search timer is stopped. The file starts with H so that the search is
// off at first; under the default letter, Logger32 would already be the choice.
TEST(OptionDialogOk, TheLoggingProgramStartsAndStopsTheLogger32Search) {
  DialogRig rig({{slot::OptionFlags, with(18, "H")}});
  ASSERT_EQ(rig.linkTimer.period(), 0);
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onRadioClicked(id::kLogLogger32);
    return true;
  }));
  EXPECT_GT(rig.linkTimer.period(), 0);
  EXPECT_FALSE(rig.view->station().loggingIsHamLog());
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onRadioClicked(id::kLogHamLog);
    return true;
  }));
  EXPECT_EQ(rig.linkTimer.period(), 0);
  EXPECT_TRUE(rig.view->station().loggingIsHamLog());
}

TEST(OptionDialogOk, AnOutOfListDotDigitIsAppliedAsItsFallback) {
  DialogRig rig({{slot::OptionFlags, with(5, "7")}});
  // A value that neither the digit nor the fallback gives, so finding 1.0 afterwards proves that
  // OK set it.
  rig.view->station().keyingState().dotWeight.store(1.3);  // something else before
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    EXPECT_EQ(d.comboIndex(id::kDotWeight), 1);
    d.onCheckBoxClicked(id::kMonitorEcho, true);
    return true;
  }));
  EXPECT_DOUBLE_EQ(rig.view->station().keyingState().dotWeight.load(), 1.0);
  // What is applied and what is stored differ on purpose in this check: the keying gets the
  // fallback 1.0, but the combo was not used, so the 7 stays in the string beside the new R.
  EXPECT_EQ(rig.doc().slotText(slot::OptionFlags), with(5, "7", with(2, "R")));
}

TEST(OptionDialogOk, SaveStartsANewTranscriptOnEveryChangingOkAndUntickingKeepsIt) {
  DialogRig rig;
  rig.clock.setLocalTime({2024, 3, 17, 9, 5, 0});
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onCheckBoxClicked(id::kTranscript, true);
    return true;
  }));
  // The reference is kept across the later commands, so the checks follow one and the same
  // transcript object as its path changes.
  const TranscriptFile& transcript = rig.view->station().transcript();
  ASSERT_TRUE(transcript.transcriptOn());
  const std::string first = rig.folder.file("20240317[0905J].txt");
  EXPECT_EQ(transcript.path(), first);
  EXPECT_EQ(testing::readFile(first), "SPWL 20240317[0905J]\r\n");

  // A font change a minute later, "Save" still ticked: a new file, and the panes cleared.
  rig.clock.setLocalTime({2024, 3, 17, 9, 6, 0});
  // The S from the first OK is still in the string, so any change made here starts a new file; the
  // font merely serves as that change. The clock was moved on because the file name carries the
  // minute, 0905 and then 0906.
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onRadioClicked(id::kFontSmall);
    return true;
  }));
  const std::string second = rig.folder.file("20240317[0906J].txt");
  EXPECT_EQ(transcript.path(), second);
  EXPECT_EQ(testing::readFile(second), "SPWL 20240317[0906J]\r\n");
  // The first file is left with just its heading: starting the second neither adds to it nor
  // overwrites it.
  EXPECT_EQ(testing::readFile(first), "SPWL 20240317[0905J]\r\n");

  // Unticking stops nothing until the next start.
  rig.clock.setLocalTime({2024, 3, 17, 9, 7, 0});
  // Unticking is itself a change, but the string now holds N, so no file for 0907 is started and
  // the 0906 one stays in use.
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onCheckBoxClicked(id::kTranscript, false);
    return true;
  }));
  EXPECT_TRUE(transcript.transcriptOn());
  EXPECT_EQ(transcript.path(), second);
  EXPECT_TRUE(rig.messages().empty());
}

TEST(OptionDialogOk, SaveWithoutASettingsFileSaysSoAndTheOtherOptionsStillApply) {
  // Uses the plain rig because DialogRig always starts from a settings file, and here there must
  // be no folder to put a transcript in.
  ConsoleRig rig;
  rig.start();
  ScriptedDialog dialog([](COption& d) {
    d.onCheckBoxClicked(id::kTranscript, true);
    d.onRadioClicked(id::kPttLead50);
    return true;
  });
  rig.view->setOptionDialogRunner(&dialog);
  ASSERT_TRUE(rig.view->onCommand(ids::kOption));
  EXPECT_EQ(rig.messages(),
            std::vector<std::string>{std::string(TranscriptFile::kNoSettingsFolder)});
  EXPECT_FALSE(rig.view->station().transcript().transcriptOn());
  EXPECT_EQ(rig.view->station().keyingState().pttLeadMs.load(), 50);
  // The S is kept in the string although no transcript could be started, next to the B for the 50
  // ms lead.
  EXPECT_EQ(rig.view->station().optionString(), with(3, "S", with(9, "B")));
}

// The script changes a font, a weight and an own-data text, then returns false. Those edits live
// in the dialog alone until OK, so the station and document must still hold their former values.
TEST(OptionDialogOk, ClosingAnyOtherWayAppliesNothingButStartsTheReceiverAgain) {
  DialogRig rig;
  ASSERT_TRUE(rig.runDialog([](COption& d) {
    d.onRadioClicked(id::kFontSmall);
    d.onComboSelection(id::kDotWeight, 5);
    d.setOwnText(id::kMyCall, "JA1XYZ");
    return false;
  }));
  EXPECT_FALSE(rig.receiveWhileOpen);
  EXPECT_TRUE(rig.view->station().receiveShared().receiveEnabled.load());
  EXPECT_EQ(rig.view->station().optionString(), kDefault);
  EXPECT_DOUBLE_EQ(rig.view->station().keyingState().dotWeight.load(), 1.0);
  EXPECT_EQ(rig.view->station().transmitText().ownData().myCall, "");
  EXPECT_FALSE(rig.doc().isModified());
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DE JA1ABC");
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
}

TEST(OptionDialogOk, WithoutADialogTheCommandIsNotHandled) {
  ConsoleRig rig;
  rig.start();
  // With no runner set the command returns false, and the check after it makes sure the receiver
  // was not left switched off for a dialog that never opened.
  EXPECT_FALSE(rig.view->onCommand(ids::kOption));
  EXPECT_TRUE(rig.view->station().receiveShared().receiveEnabled.load());
}

}  // namespace
}  // namespace sparkwheel

// The macro labels on the console: where a click lands, what a click, a right click and a
// resting mouse do, the Auto CQ run, and the macro editor's rules on memory controls.
#include <gtest/gtest.h>

#include <climits>

#include "console/ids.h"
#include "console/macro_editor.h"
#include "console/macro_labels.h"
#include "console/support/console_rig.h"
#include "console/support/memory_macro_dialog.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;
using testing::MemoryMacroDialog;

constexpr platform::Colour kBlack{0, 0, 0}, kGreen{0, 255, 0}, kRed{255, 0, 0};

// Macros are numbered from 1 and their slots lie next to each other, so macro 3 is at MacroText1 +
// 2. The label and colour helpers count in the same way.
constexpr int textSlot(int k) {
  return slot::MacroText1 + k - 1;
}
constexpr int labelSlot(int k) {
  return slot::MacroLabel1 + k - 1;
}
constexpr int colourSlot(int k) {
  return slot::MacroColour1 + k - 1;
}

// A point well inside label k at 96 dpi.
MouseEvent at(MouseAction action, MouseButton button, int k) {
  // Labels run in two rows of six. For k = 8 the column is 7 % 6 = 1 and the row 7 / 6 = 1, which
  // gives the point 115 + 20, 340 + 10, that is 135, 350. k has to be from 1 to 12, as the column
  // table has six entries and only two rows are told apart.
  const int column = (k - 1) % 6, row = (k - 1) / 6;
  constexpr int kLeft[6] = {13, 115, 216, 318, 419, 519};
  return MouseEvent{action, button, kLeft[column] + 20, (row == 0 ? 311 : 340) + 10};
}
MouseEvent leftDown(int k) {
  return at(MouseAction::ButtonDown, MouseButton::Left, k);
}
MouseEvent rightDown(int k) {
  return at(MouseAction::ButtonDown, MouseButton::Right, k);
}
MouseEvent moveTo(int x, int y) {
  return MouseEvent{MouseAction::Move, MouseButton::None, x, y};
}
// The point 5, 5 lies on no label, so the tests that use this event also show that the button may
// come up anywhere.
const MouseEvent kLeftUp{MouseAction::ButtonUp, MouseButton::Left, 5, 5};
const MouseEvent kHover{MouseAction::Hover, MouseButton::None, 0, 0};
const MouseEvent kLeave{MouseAction::Leave, MouseButton::None, 0, 0};

// A console with a settings file applied that holds these macros.
struct MacroRig : ConsoleRig {
  // The console is started before the file is opened. Without slots a file is still written and
  // applied, so the macros then have the values the console gives to empty slots.
  explicit MacroRig(const testing::Slots& slots = {}) {
    start();
    open(writeSettings("macros.spwl", slots));
  }
  std::string pane() const { return c.transmitPane.text(); }
  // The last label is the Auto CQ control and is asked directly; the others are looked up in the
  // form by consecutive ids. A label the form has no entry for counts as enabled.
  bool labelEnabled(int k) {
    if (k == kMacroCount) return c.autoCq.enabled();
    return form.enabled(ids::kFirstMacroLabel + k - 1).value_or(true);
  }
};

// --- where a click lands -------------------------------------------------------------------

struct HitCase {
  // The expected label is 0 where the point belongs to none, so real labels start at 1.
  const char* name;
  double dpiScale;
  int x, y;
  int label;
};

class MacroLabelHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(MacroLabelHits, BordersBelongToNoLabel) {
  const HitCase& c = GetParam();
  // The same factor is used for both directions, along with the window size of the scaled rows.
  // The rows at 1.0 can therefore be read directly against the reference bounds.
  const ReferenceScale s = referenceScale(c.dpiScale, c.dpiScale, 1627, 562);
  EXPECT_EQ(macroLabelAt(c.x, c.y, s), c.label);
}

// Most borders are tested by a pair of points, one on the line and one a pixel inside: x = 13 hits
// nothing and 14 hits label 1, 106 still hits it and 107 does not. The point 613, 361 is in the
// sixth column of the second row, hence label 6 + 6 = 12.
INSTANTIATE_TEST_SUITE_P(
    MacroLabels, MacroLabelHits,
    ::testing::Values(
        // 96 dpi: rows 311 < y < 333 and 340 < y < 362; columns from 13 < x < 107 to
        // 519 < x < 614.
        HitCase{"FirstInside", 1.0, 14, 312, 1}, HitCase{"OnTheLeftBorder", 1.0, 13, 320, 0},
        HitCase{"OnTheRightBorder", 1.0, 107, 320, 0}, HitCase{"InsideRight", 1.0, 106, 332, 1},
        HitCase{"OnTheTopBorder", 1.0, 50, 311, 0}, HitCase{"OnTheBottomBorder", 1.0, 50, 333, 0},
        HitCase{"BetweenColumns", 1.0, 111, 320, 0}, HitCase{"BetweenRows", 1.0, 50, 336, 0},
        HitCase{"SecondColumn", 1.0, 116, 320, 2}, HitCase{"SixthColumn", 1.0, 613, 320, 6},
        HitCase{"PastTheLastColumn", 1.0, 614, 320, 0}, HitCase{"SecondRow", 1.0, 14, 341, 7},
        HitCase{"AutoCq", 1.0, 613, 361, 12}, HitCase{"BelowTheLabels", 1.0, 50, 362, 0},
        HitCase{"AboveTheLabels", 1.0, 50, 200, 0},
        // 144 dpi at 1627 x 562: x bounds floor(13 * 1.4995 + 0.5) = 19 and
        // floor(614 * 1.4995 + 0.5) = 921, y bounds 466 and 543.
        HitCase{"ScaledLeftBorder", 1.5, 19, 480, 0}, HitCase{"ScaledInsideLeft", 1.5, 20, 480, 1},
        HitCase{"ScaledTopBorder", 1.5, 30, 466, 0}, HitCase{"ScaledInsideTop", 1.5, 30, 467, 1},
        HitCase{"ScaledAutoCq", 1.5, 920, 542, 12}, HitCase{"ScaledRightBorder", 1.5, 921, 542, 0},
        HitCase{"ScaledBottomBorder", 1.5, 920, 543, 0},
        // The reference pixels are not client pixels at that scale: 14, 312 is above row 1.
        HitCase{"UnscaledPointMisses", 1.5, 14, 312, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// --- clicks --------------------------------------------------------------------------------

TEST(MacroLabelClicks, AClickSendsTheMacroAndGreysItsLabelUntilTheButtonComesUp) {
  // The macro has outer spaces and the call is in small letters. The expected pane text shows that
  // the spaces are dropped, the call is put in and the result is turned into capitals.
  MacroRig rig({{slot::MacroText1, " cq de <MyCall> k "}, {slot::MyCall, "ja1sta"}});
  rig.form.clearFocusRequests();
  rig.view->onMouse(leftDown(1));
  EXPECT_EQ(rig.pane(), "TX> CQ DE JA1STA K");
  EXPECT_FALSE(rig.labelEnabled(1));
  // Only the clicked label is greyed; its neighbour stays enabled.
  EXPECT_TRUE(rig.labelEnabled(2));
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
  // A button-up anywhere enables every label again.
  rig.view->onMouse(kLeftUp);
  EXPECT_TRUE(rig.labelEnabled(1));
  // Successive macros follow each other without a separator.
  rig.view->onMouse(leftDown(1));
  EXPECT_EQ(rig.pane(), "TX> CQ DE JA1STA KCQ DE JA1STA K");
}

TEST(MacroLabelClicks, AMacroThatEmptiesTheCallFieldLeavesTheFocusThere) {
  // The two macros differ only in the case of the tag. Since a macro is sent in capitals, the
  // search has to look at the text before that step, or the second one would match as well. The
  // tag itself is queued with the rest and still stands in the pane.
  MacroRig rig({{slot::MacroText1, "<VK_F1>CQ"}, {textSlot(2), "<vk_f1>CQ"}});
  rig.view->onMouse(leftDown(1));
  EXPECT_EQ(rig.form.focused(), ids::kHisCallEdit);
  EXPECT_EQ(rig.pane(), "TX> <VK_F1>CQ");
  // The search is exact: another letter case is a plain text.
  rig.view->onMouse(leftDown(2));
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
}

TEST(MacroLabelClicks, AClickOnABorderSendsNothing) {
  MacroRig rig({{slot::MacroText1, "CQ"}});
  // The first point is on the left border of label 1 and the second on its bottom border. The hit
  // test gives 0 for both, so nothing is queued and no label is greyed.
  rig.view->onMouse(MouseEvent{MouseAction::ButtonDown, MouseButton::Left, 13, 320});
  rig.view->onMouse(MouseEvent{MouseAction::ButtonDown, MouseButton::Left, 50, 333});
  EXPECT_EQ(rig.pane(), "TX> ");
  EXPECT_TRUE(rig.labelEnabled(1));
}

TEST(MacroLabelClicks, AutoCqMarksTheRunAndTheNextMacroEndsIt) {
  MacroRig rig({{slot::MacroText1, "TU"}, {slot::MacroText12, "CQ CQ"}});
  TransmitText& text = rig.view->station().transmitText();
  rig.view->onMouse(leftDown(12));
  EXPECT_TRUE(text.autoCqActive());
  EXPECT_FALSE(rig.c.autoCq.enabled());
  EXPECT_EQ(rig.pane(), "TX> CQ CQ");
  // The button-up enables the label while the run goes on. Whether a run is active has to be read
  // from autoCqActive() and not from the label.
  rig.view->onMouse(kLeftUp);
  EXPECT_TRUE(rig.c.autoCq.enabled());
  EXPECT_TRUE(text.autoCqActive());

  // Auto CQ again during the run: the pane is cleared, the text queued once, the run kept.
  rig.view->onMouse(leftDown(12));
  EXPECT_EQ(rig.pane(), "TX> CQ CQ");
  EXPECT_TRUE(text.autoCqActive());
  rig.view->onMouse(kLeftUp);

  // Another macro drops the rest of the Auto CQ text and ends the run.
  rig.view->onMouse(leftDown(1));
  // The pane holds "TU" alone and not "CQ CQTU": during a run the pane is cleared before the next
  // macro is queued.
  EXPECT_EQ(rig.pane(), "TX> TU");
  EXPECT_FALSE(text.autoCqActive());
}

TEST(MacroLabelClicks, TxClearEndsTheAutoCqRunToo) {
  MacroRig rig({{slot::MacroText12, "CQ CQ"}});
  rig.view->onMouse(leftDown(12));
  rig.view->onButtonClicked(ids::kTxClearButton);
  EXPECT_FALSE(rig.view->station().transmitText().autoCqActive());
  EXPECT_EQ(rig.pane(), "TX> ");
}

// --- the editor through a right click ------------------------------------------------------

TEST(MacroLabelEdit, OkStoresTextCaptionAndColourAndShowsThem) {
  MacroRig rig({{textSlot(2), "QRZ?"}});
  CSparkwheelView& view = *rig.view;
  // Both values are taken inside the script, because the label and the receiver are only in this
  // state while the editor is open.
  bool greyedWhileOpen = false, receiverRested = false;
  // The script plays the operator: it runs while the editor is open and its result ends the
  // dialog, true for OK and false for Cancel.
  rig.form.setMacroEditorScript([&](MemoryMacroDialog& d) {
    greyedWhileOpen = !rig.labelEnabled(2);
    receiverRested = !view.station().receiveShared().receiveEnabled.load();
    d.text.setText("TU <HisCall> 5NN");
    d.caption.setText("TU");
    // Each press moves the colour on by one, so two presses go from 0 over 1 to 2, the index
    // stored below and shown as green.
    d.editor.onCaptionButton();
    d.editor.onCaptionButton();
    return true;
  });
  rig.view->onMouse(rightDown(2));

  // These are the values the editor was opened with. The settings gave macro 2 only a text, so its
  // caption is the default "macro2" and its colour text "0".
  const std::vector<CMacro> opened = rig.form.macroEditorsOpened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].title, "Edit Macro2");
  EXPECT_EQ(opened[0].text, "QRZ?");
  EXPECT_EQ(opened[0].caption, "macro2");
  EXPECT_EQ(opened[0].colourText, "0");
  EXPECT_TRUE(greyedWhileOpen);
  EXPECT_TRUE(receiverRested);

  EXPECT_EQ(view.macro(2).text, "TU <HisCall> 5NN");
  EXPECT_EQ(view.macro(2).caption, "TU");
  EXPECT_EQ(view.macro(2).colourIndex, 2);
  EXPECT_EQ(view.document().slotText(slot::MacroText1 + 1), "TU <HisCall> 5NN");
  EXPECT_EQ(view.document().slotText(slot::MacroLabel1 + 1), "TU");
  EXPECT_EQ(view.document().slotText(slot::MacroColour1 + 1), "2");
  // This array counts from 0, so label 2 is at index 1.
  EXPECT_EQ(rig.macroLabels[1].text(), "TU");
  EXPECT_EQ(rig.form.labelColour(ids::kFirstMacroLabel + 1), kGreen);
  EXPECT_TRUE(rig.labelEnabled(2));
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
  EXPECT_TRUE(view.document().isModified());
  // Nothing was sent.
  EXPECT_EQ(rig.pane(), "TX> ");
}

TEST(MacroLabelEdit, OkWithoutChangesAndCancelStoreNothing) {
  MacroRig rig({{textSlot(3), "5NN TU"}, {labelSlot(3), "RPT"}, {colourSlot(3), "4"}});
  CSparkwheelDoc& doc = rig.view->document();
  // Opening the file must leave the document unmodified, or the checks after OK and Cancel would
  // tell nothing.
  ASSERT_FALSE(doc.isModified());
  rig.form.setMacroEditorScript([](MemoryMacroDialog&) { return true; });
  rig.view->onMouse(rightDown(3));
  EXPECT_FALSE(doc.isModified());
  // The editor is given the stored colour as text, and OK with that same text stores nothing.
  EXPECT_EQ(rig.form.macroEditorsOpened().at(0).colourText, "4");

  // Cancel after editing every field.
  rig.form.setMacroEditorScript([](MemoryMacroDialog& d) {
    d.text.setText("other");
    d.caption.setText("other");
    d.editor.onCaptionButton();
    return false;
  });
  // The three edits were made in the dialog's controls only. After Cancel the macro, its label on
  // the form and the document are as before, and the label is enabled again.
  rig.view->onMouse(rightDown(3));
  EXPECT_FALSE(doc.isModified());
  EXPECT_EQ(rig.view->macro(3).text, "5NN TU");
  EXPECT_EQ(rig.view->macro(3).caption, "RPT");
  EXPECT_EQ(rig.view->macro(3).colourIndex, 4);
  EXPECT_EQ(rig.macroLabels[2].text(), "RPT");
  EXPECT_TRUE(rig.labelEnabled(3));
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
}

TEST(MacroLabelEdit, EachStoreHappensOnlyForWhatChanged) {
  MacroRig rig({{textSlot(5), "A"}, {labelSlot(5), "B"}});
  CSparkwheelDoc& doc = rig.view->document();
  // Only the caption: the text and colour slots stay empty, as the file had them.
  rig.form.setMacroEditorScript([](MemoryMacroDialog& d) {
    d.caption.setText("C");
    return true;
  });
  rig.view->onMouse(rightDown(5));
  EXPECT_EQ(doc.slotText(slot::MacroLabel1 + 4), "C");
  EXPECT_EQ(doc.slotText(slot::MacroText1 + 4), "A");
  // The editor was opened with a colour, yet the slot stays empty and does not become "0". OK
  // compares text, caption and colour one by one and writes a slot only for what differs.
  EXPECT_EQ(doc.slotText(slot::MacroColour1 + 4), "");
}

TEST(MacroLabelEdit, AutoCqIsTitledByNameAndARightClickOffTheLabelsOpensNothing) {
  MacroRig rig;
  // No script was set, so the editor opens and closes without edits. That is enough to check its
  // title and that the label is enabled again afterwards.
  rig.view->onMouse(rightDown(12));
  EXPECT_EQ(rig.form.macroEditorsOpened().at(0).title, "Edit Auto CQ");
  EXPECT_TRUE(rig.c.autoCq.enabled());
  rig.form.clearFocusRequests();
  rig.view->onMouse(MouseEvent{MouseAction::ButtonDown, MouseButton::Right, 13, 320});
  // The second right click was on the left border of label 1. The count stays at one, so no editor
  // opened for it.
  EXPECT_EQ(rig.form.macroEditorsOpened().size(), 1u);
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
}

// A stored colour index outside the palette names no colour: the label keeps its colour and
// index, the document keeps the text (saved back as it was), and the editor, which only
// steps through the palette, stores a colour only when the operator picks one.
TEST(MacroLabelEdit, AColourIndexOutsideThePaletteIsKeptInTheFileUntilOneIsChosen) {
  // The palette has the indexes 0 to 5, so 7 lies above it and -1 below. Label 3 has the valid
  // index 4 and shows that a good value in the same file is still applied.
  MacroRig rig({{slot::MacroColour1, "7"}, {colourSlot(2), "-1"}, {colourSlot(3), "4"}});
  CSparkwheelDoc& doc = rig.view->document();
  EXPECT_EQ(rig.view->macro(1).colourIndex, 0);
  EXPECT_EQ(rig.view->macro(2).colourIndex, 0);
  EXPECT_EQ(rig.form.labelColour(ids::kFirstMacroLabel), kBlack);
  EXPECT_EQ(rig.form.labelColour(ids::kFirstMacroLabel + 2), kRed);

  // The macro's index is 0 while its slot says 7. OK without a change must not write the index
  // back, or the file's own text would be lost.
  rig.form.setMacroEditorScript([](MemoryMacroDialog&) { return true; });
  rig.view->onMouse(rightDown(1));
  EXPECT_EQ(doc.slotText(slot::MacroColour1), "7");
  EXPECT_FALSE(doc.isModified());

  // A colour text that names no colour (the hidden field edited) changes nothing either.
  rig.form.setMacroEditorScript([](MemoryMacroDialog& d) {
    d.colourText.setText("9");
    return true;
  });
  rig.view->onMouse(rightDown(1));
  EXPECT_EQ(doc.slotText(slot::MacroColour1), "7");
  EXPECT_EQ(rig.view->macro(1).colourIndex, 0);

  // "Caption" picks blue: now the index is stored.
  rig.form.setMacroEditorScript([](MemoryMacroDialog& d) {
    d.editor.onCaptionButton();
    return true;
  });
  // The step starts from the index in force, 0, and not from the stored 7, so the new index is 1.
  rig.view->onMouse(rightDown(1));
  EXPECT_EQ(doc.slotText(slot::MacroColour1), "1");
  EXPECT_EQ(rig.view->macro(1).colourIndex, 1);
}

// --- the hover preview ---------------------------------------------------------------------

TEST(MacroLabelHover, ARestingMouseShowsTheExpandedMacroAndReadyOffTheLabels) {
  MacroRig rig({{textSlot(3), " tu <HisCall> "}, {slot::MacroText12, "CQ"}});
  const MacroLabels& labels = rig.view->macroLabels();
  // Both points lie inside label 3, so the second move does not enter another label.
  const MouseEvent onThree = moveTo(250, 320), alsoOnThree = moveTo(260, 325);

  // Before the hover report a move only asks for the reports.
  rig.view->onMouse(onThree);
  EXPECT_TRUE(rig.form.statusTexts().empty());
  EXPECT_TRUE(labels.leaveTracking());
  EXPECT_EQ(rig.form.hoverRequests(), 1);

  // From this report on, moves show the preview. The call is filled in only afterwards, which
  // proves that the macro is expanded when it is shown and not when the hover begins.
  rig.view->onMouse(kHover);
  rig.c.hisCall.setText("ja1xyz");
  rig.view->onMouse(onThree);
  rig.view->onMouse(alsoOnThree);
  EXPECT_EQ(labels.hoveredLabel(), 53);
  // The text as expanded now, not in capitals (that is for sending).
  EXPECT_EQ(rig.form.statusTexts(), std::vector<std::string>{"macro3(Shift+F3)>> tu ja1xyz"});

  rig.view->onMouse(leftDown(12));  // the mouse does not have to move for a click
  rig.view->onMouse(moveTo(613, 361));
  rig.view->onMouse(moveTo(700, 200));
  const std::vector<std::string> shown = rig.form.statusTexts();
  // The three texts are those for macro 3, Auto CQ and "Ready". The click in between wrote none of
  // its own.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1], "Auto CQ(Shift+F12)>> CQ");
  EXPECT_EQ(shown[2], "Ready");
  EXPECT_EQ(labels.shownLabel(), 0);
  // The first move's request still holds; no move during the same stay repeated it.
  EXPECT_EQ(rig.form.hoverRequests(), 1);

  // Leaving clears the hover without touching the status text; the next stay asks again.
  rig.view->onMouse(kLeave);
  EXPECT_FALSE(labels.hoverActive());
  EXPECT_FALSE(labels.leaveTracking());
  // This move adds no status text, since the hover ended with the leave and has not been reported
  // again. It makes the second request instead.
  rig.view->onMouse(onThree);
  EXPECT_EQ(rig.form.statusTexts().size(), 3u);
  EXPECT_EQ(rig.form.hoverRequests(), 2);
}

TEST(MacroLabelHover, APlatformThatCannotReportIsAskedAgainAtEveryMove) {
  MacroRig rig;
  // With the request refused, leaveTracking() stays false. That flag is what keeps later moves
  // from asking, so each of the two moves makes a request.
  rig.form.setHoverTracking(false);
  rig.view->onMouse(moveTo(250, 320));
  rig.view->onMouse(moveTo(251, 320));
  EXPECT_EQ(rig.form.hoverRequests(), 2);
  EXPECT_FALSE(rig.view->macroLabels().leaveTracking());
}

// --- the editor's rules --------------------------------------------------------------------

struct EditorFixture {
  // Fills the members the console sets before it opens the editor. A test declares the fixture
  // before the dialog, so the editor is destroyed after the dialog that works on it.
  EditorFixture(std::string text, std::string colourText = "0") {
    editor.text = std::move(text);
    editor.caption = "macro1";
    editor.title = "Edit Macro1";
    editor.colourText = std::move(colourText);
  }
  CMacro editor;
};

TEST(MacroEditor, OpensWithItsListsTextsAndTheFocusInTheText) {
  EditorFixture f("CQ TEST");
  // Building the dialog already runs the editor's initialisation, so the lists, texts and focus
  // can be checked at once.
  MemoryMacroDialog d(f.editor);
  EXPECT_EQ(d.placeholders.count(), 14);
  EXPECT_EQ(d.placeholders.text(), " <HisCall>");
  EXPECT_EQ(d.placeholders.itemText(13), " <CallGet>");
  EXPECT_EQ(d.speedTags.count(), 7);
  EXPECT_EQ(d.speedTags.text(), " <+3 Up>");
  EXPECT_EQ(d.speedTags.itemText(2), " <+1 UP>");
  EXPECT_EQ(d.title.text(), "Edit Macro1");
  EXPECT_EQ(d.text.text(), "CQ TEST");
  EXPECT_EQ(d.caption.text(), "macro1");
  EXPECT_EQ(d.colourText.text(), "0");
  // This counts how often the text was given the focus. Opening accounts for one, and the insert
  // tests expect 2 after choosing an item.
  EXPECT_EQ(d.textFocused, 1);
  // Opened twice on the same controls, the lists are not doubled.
  f.editor.onInitDialog(
      MacroEditorControls{d.title, d.placeholders, d.speedTags, d.text, d.caption, d.colourText},
      d);
  EXPECT_EQ(d.placeholders.count(), 14);
}

// start and end are the selection before the choice, equal for a bare caret. index counts from 0
// in the list that speedList picks, and caret is where the caret must stand afterwards.
struct InsertCase {
  const char* name;
  const char* text;
  std::size_t start, end;
  bool speedList;
  int index;
  const char* after;
  std::size_t caret;
};

class MacroEditorInserts : public ::testing::TestWithParam<InsertCase> {};

TEST_P(MacroEditorInserts, AListItemReplacesTheSelectionWithoutItsLeadingSpace) {
  const InsertCase& c = GetParam();
  EditorFixture f(c.text);
  MemoryMacroDialog d(f.editor);
  d.text.select(c.start, c.end);
  if (c.speedList) {
    d.chooseSpeedTag(c.index);
  } else {
    d.choosePlaceholder(c.index);
  }
  EXPECT_EQ(d.text.text(), c.after);
  // The caret ends just after the inserted text, with nothing selected. "<MyCall>" has eight
  // characters, so inserted at 3 it leaves the caret at 11.
  EXPECT_EQ(d.text.selection(), std::make_pair(c.caret, c.caret));
  EXPECT_EQ(d.textFocused, 2);
}

// The rows cover a caret in the middle, at the start and at the end, an empty text, and selections
// of a part and of the whole. In "TU XX 5NN" the selection from 3 to 5 is the XX, which the item
// replaces.
INSTANTIATE_TEST_SUITE_P(
    MacroEditor, MacroEditorInserts,
    ::testing::Values(InsertCase{"AtTheCaret", "CQ  K", 3, 3, false, 4, "CQ <MyCall> K", 11},
                      InsertCase{"OverASelection", "TU XX 5NN", 3, 5, false, 0, "TU <HisCall> 5NN",
                                 12},
                      InsertCase{"SpeedTagIntoAnEmptyText", "", 0, 0, true, 4, "<-1 Down>", 9},
                      InsertCase{"SpeedTagAtTheStart", "TEST", 0, 0, true, 2, "<+1 UP>TEST", 7},
                      InsertCase{"LastPlaceholder", "CQ", 2, 2, false, 13, "CQ<CallGet>", 11},
                      InsertCase{"ReplacingEverything", "OLD", 0, 3, true, 3, "<Original>", 10}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MacroEditor, AnItemTheListsDoNotHaveChangesNothing) {
  EditorFixture f("CQ");
  MemoryMacroDialog d(f.editor);
  // The list has 14 items, so index 14 is one past the last, and -1 is below the first. Either one
  // must leave the text alone.
  f.editor.onPlaceholderChosen(14);
  f.editor.onSpeedTagChosen(-1);
  EXPECT_EQ(d.text.text(), "CQ");
}

TEST(MacroEditor, CaptionStepsThroughThePaletteAndBackToBlack) {
  for (int start = 0; start < 6; ++start) {
    EditorFixture f("", std::to_string(start));
    MemoryMacroDialog d(f.editor);
    EXPECT_EQ(d.captionColours.back(), start == 0 ? kBlack : kLabelPalette[start]) << start;
    for (int press = 1; press <= 6; ++press) {
      f.editor.onCaptionButton();
      // The steps wrap at the end of the palette: from 5 the first press gives 6 % 6 = 0, which is
      // black. After six presses the colour is the one it started with.
      const int expected = (start + press) % 6;
      EXPECT_EQ(d.colourText.text(), std::to_string(expected)) << start << " " << press;
      EXPECT_EQ(d.captionColours.back(), kLabelPalette[expected]);
      EXPECT_EQ(f.editor.captionColour(), kLabelPalette[expected]);
    }
    EXPECT_EQ(d.colourText.text(), std::to_string(start));
  }
}

TEST(MacroEditor, AColourTextOutsideThePaletteShowsBlackAndCaptionStartsAtBlack) {
  // "9" and "-3" are numbers outside the palette, while "x" and the empty text hold no number at
  // all. All four open in black, but the first press of the button treats the two kinds
  // differently.
  for (const char* text : {"9", "-3", "x", ""}) {
    EditorFixture f("", text);
    MemoryMacroDialog d(f.editor);
    EXPECT_EQ(d.captionColours.back(), kBlack) << text;
    f.editor.onCaptionButton();
    // From "x" and "" (read as 0) the next is blue; from an index outside it is black.
    const std::string next = (std::string(text) == "x" || std::string(text).empty()) ? "1" : "0";
    EXPECT_EQ(d.colourText.text(), next) << text;
  }
}

TEST(MacroEditor, TheColourTextIsReadAsTheNumberItBeginsWith) {
  // Leading spaces and tabs are skipped, one sign is accepted and reading stops at the first
  // character that is no digit: "\t2 3" gives 2. The sign must stand directly before a digit, so
  // "- 1" gives 0. A number too large for an int is held at the limit of its sign.
  const std::pair<const char*, int> cases[] = {{"3", 3},
                                               {" 4x", 4},
                                               {"x4", 0},
                                               {"", 0},
                                               {"-2", -2},
                                               {"+5", 5},
                                               {"05", 5},
                                               {"99999999999", INT_MAX},
                                               {"- 1", 0},
                                               {"\t2 3", 2},
                                               {"-99999999999", INT_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(leadingDecimal(text), value) << text;
}

TEST(MacroEditor, OkTakesTheControlsTextsAndCancelKeepsTheGivenOnes) {
  EditorFixture f("CQ");
  {
    // The inner block ends this dialog before the checks. The edits stay in its controls, as the
    // editor copies them into its members only on OK.
    MemoryMacroDialog d(f.editor);
    d.text.setText("QRZ?");
    d.caption.setText("ask");
    f.editor.onCaptionButton();
  }
  // Ended without OK: the members are what the console gave, and a closed dialog's
  // controls are not reached any more.
  EXPECT_EQ(f.editor.text, "CQ");
  EXPECT_EQ(f.editor.colourText, "0");
  // The editor object outlives its dialog, so these calls can still come. They must do nothing:
  // even onOk() leaves the text at "CQ".
  f.editor.onCaptionButton();
  f.editor.onPlaceholderChosen(0);
  f.editor.onOk();
  EXPECT_EQ(f.editor.text, "CQ");
  // A second dialog on the same editor starts from the kept values, so one press of the caption
  // button goes from 0 to 1.
  MemoryMacroDialog d(f.editor);
  d.text.setText("QRZ?");
  d.caption.setText("ask");
  f.editor.onCaptionButton();
  f.editor.onOk();
  EXPECT_EQ(f.editor.text, "QRZ?");
  EXPECT_EQ(f.editor.caption, "ask");
  // OK takes over the text, the caption and the colour; the title stays as the console set it.
  EXPECT_EQ(f.editor.title, "Edit Macro1");
  EXPECT_EQ(f.editor.colourText, "1");
}

}  // namespace
}  // namespace sparkwheel

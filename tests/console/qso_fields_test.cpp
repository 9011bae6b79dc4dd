// The QSO fields filled without typing, on the whole console in memory: a word clicked in
// the receive pane into the field clicked next, a selection through the transfer field and
// the clipboard, F4's capture of the newest call, the Down arrow's recall, the report reset
// and the end of Auto CQ when a call is entered, and the receive pane's hold.
#include "console/qso_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "console/ids.h"
#include "console/support/console_rig.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;
using Field = QsoFields::Field;

class QsoFieldsTest : public ::testing::Test {
 protected:
  QsoFieldsTest() { rig.start(); }

  QsoFields& qso() { return rig.view->qsoFields(); }
  // The receive pane holding exactly `text` (the decoder's and the echo's work done).
  void showReceived(std::string_view text) {
    auto& pane = rig.c.receivePane;
    pane.clear();
    pane.insert(text);
  }
  void focus(int id, bool gained) { rig.view->onFocus(FocusEvent{id, gained}); }
  // The operator clicks into the receive pane at a character position, then elsewhere.
  void clickInPane(int caret) {
    rig.c.receivePane.setCaret(caret);
    focus(ids::kReceivePane, true);
    focus(ids::kReceivePane, false);
  }
  void selectInPane(int start, int end) {
    focus(ids::kReceivePane, true);
    rig.c.receivePane.setSelection(start, end);
    focus(ids::kReceivePane, false);
  }
  // Into a field and out again.
  void visit(int id) {
    focus(id, true);
    focus(id, false);
  }
  // The operator types the his-call field's new text.
  void typeCall(std::string_view text) {
    rig.c.hisCall.setText(text);
    rig.view->onTextChanged(ids::kHisCallEdit);
  }

  ConsoleRig rig;
};

// --- a click in the receive pane -------------------------------------------------------------

struct WordCase {
  const char* name;
  const char* pane;
  int caret;
  const char* word;
};

const WordCase kWords[] = {
    {"InsideAWord", "RX> CQ DE JA1ABC K", 12, "JA1ABC"},
    {"AtTheWordsFirstCharacter", "RX> CQ DE JA1ABC K", 10, "JA1ABC"},
    // The caret before the space after a word: the word after it is cut off before it starts.
    {"JustBeforeASpace", "RX> CQ DE JA1ABC K", 16, ""},
    {"AtTheEndOfThePane", "RX> CQ DE JA1ABC K", 18, "K"},
    {"TheFirstWordAfterThePrompt", "RX> CQ DE JA1ABC K", 5, "CQ"},
    // The prompt is never part of a word.
    {"InThePrompt", "RX> CQ", 1, ""},
    {"RightAfterThePrompt", "RX> TOKYO", 4, "TOKYO"},
    // A run without spaces gives its last fifteen characters.
    {"ALongRun", "RX> ABCDEFGHIJKLMNOPQRSTUVW XY", 10, "IJKLMNOPQRSTUVW"},
    {"ALongRunFromThePrompt", "RX> ABCDEFGHIJKLMNOPQ", 6, "CDEFGHIJKLMNOPQ"},
    // Only spaces part words: a line break is inside the word.
    {"AcrossALineBreak", "RX> TARO\rTX> R", 6, "TARO\rTX>"},
    {"NonAsciiCountsCharacters", "RX> 東京 TOKYO", 9, "TOKYO"},
};

TEST_F(QsoFieldsTest, AClickTakesTheWordAtTheCaret) {
  for (const WordCase& c : kWords) {
    showReceived(c.pane);
    clickInPane(c.caret);
    EXPECT_EQ(qso().pendingWord(), c.word) << c.name;
    // The pane is back at its end for the decoder.
    EXPECT_EQ(rig.c.receivePane.selection(),
              std::make_pair(rig.c.receivePane.length(), rig.c.receivePane.length()))
        << c.name;
  }
}

TEST_F(QsoFieldsTest, AClickedWordGoesIntoTheFieldClickedNext) {
  rig.c.hisName.setText("TARO");
  showReceived("RX> CQ DE JA1ABC K OP TARO QTH TOKYO");
  clickInPane(12);  // JA1ABC
  visit(ids::kHisCallEdit);
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
  EXPECT_EQ(qso().pendingWord(), "");

  clickInPane(33);  // TOKYO
  visit(ids::kHisQthEdit);
  EXPECT_EQ(rig.c.hisQth.text(), "TOKYO");
  EXPECT_EQ(rig.c.hisName.text(), "TARO");
  EXPECT_EQ(qso().pendingWord(), "");

  // Any word goes into the name; a word taken once is not taken again.
  clickInPane(5);  // CQ
  visit(ids::kHisNameEdit);
  EXPECT_EQ(rig.c.hisName.text(), "CQ");
  visit(ids::kHisQthEdit);
  EXPECT_EQ(rig.c.hisQth.text(), "TOKYO");
}

TEST_F(QsoFieldsTest, AClickedWordThatIsNoCallLeavesTheCallFieldAndStaysPending) {
  rig.c.hisCall.setText("JA1ABC");
  showReceived("RX> UR 5NN 5NN");
  clickInPane(8);
  visit(ids::kHisCallEdit);
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
  EXPECT_EQ(qso().pendingWord(), "5NN");
  // It still goes into the next field that takes any word.
  visit(ids::kHisNameEdit);
  EXPECT_EQ(rig.c.hisName.text(), "5NN");
}

TEST_F(QsoFieldsTest, AClickedCallIsCutToTheCall) {
  showReceived("RX> DE JA1ABC/P K");
  clickInPane(9);
  visit(ids::kHisCallEdit);
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
}

// --- a selection in the receive pane ---------------------------------------------------------

TEST_F(QsoFieldsTest, ASelectionGoesThroughTheTransferFieldWithoutSpacesAndEmptiesTheClipboard) {
  rig.clipboard.setText("what the operator had copied");
  showReceived("RX> NAME TARO SAN QTH TOKYO");
  clickInPane(22);      // TOKYO, pending
  selectInPane(9, 17);  // "TARO SAN"
  EXPECT_EQ(rig.transferField.text(), "TAROSAN");
  EXPECT_EQ(rig.clipboard.text(), "");
  const int writes = rig.clipboard.writes();

  // The copied stretch comes before the pending word; an empty clipboard is left alone.
  visit(ids::kHisNameEdit);
  EXPECT_EQ(rig.c.hisName.text(), "TAROSAN");
  EXPECT_EQ(rig.transferField.text(), "");
  EXPECT_EQ(rig.clipboard.writes(), writes);
  EXPECT_EQ(qso().pendingWord(), "TOKYO");
  visit(ids::kHisQthEdit);
  EXPECT_EQ(rig.c.hisQth.text(), "TOKYO");
}

TEST_F(QsoFieldsTest, AFieldTakingTheTransferTextEmptiesAClipboardThatHoldsText) {
  showReceived("RX> JA1ABC");
  selectInPane(4, 10);
  EXPECT_EQ(rig.transferField.text(), "JA1ABC");
  rig.clipboard.setText("copied since");
  // The transfer text goes into the call field as it is, call or not.
  visit(ids::kHisCallEdit);
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
  EXPECT_EQ(rig.clipboard.text(), "");
}

TEST_F(QsoFieldsTest, ABackwardSelectionIsCopiedToo) {
  showReceived("RX> TOKYO");
  selectInPane(9, 4);
  EXPECT_EQ(rig.transferField.text(), "TOKYO");
}

// --- focus flags and recall ------------------------------------------------------------------

TEST_F(QsoFieldsTest, DownArrowRecallsTheFocusedFieldsLastValueWhenItIsEmpty) {
  EXPECT_FALSE(qso().recall());  // no field has the focus

  rig.c.hisName.setText("TARO");
  visit(ids::kHisNameEdit);
  EXPECT_EQ(qso().lastValue(Field::Name), "TARO");
  EXPECT_FALSE(qso().hasFocus(Field::Name));

  focus(ids::kHisNameEdit, true);
  EXPECT_TRUE(qso().hasFocus(Field::Name));
  EXPECT_FALSE(qso().recall());  // not empty: nothing to restore
  rig.c.hisName.setText("");
  EXPECT_TRUE(qso().recall());
  EXPECT_EQ(rig.c.hisName.text(), "TARO");
  focus(ids::kHisNameEdit, false);

  // Each field keeps its own last value.
  rig.c.hisQth.setText("TOKYO");
  visit(ids::kHisQthEdit);
  rig.c.hisQth.setText("");
  rig.c.hisName.setText("");
  focus(ids::kHisQthEdit, true);
  EXPECT_TRUE(qso().recall());
  EXPECT_EQ(rig.c.hisQth.text(), "TOKYO");
  EXPECT_EQ(rig.c.hisName.text(), "");
}

TEST_F(QsoFieldsTest, TheCallAndNameFieldsHoldTheFocusTheQthFieldDoesNot) {
  focus(ids::kHisCallEdit, true);
  EXPECT_TRUE(rig.view->focusHold());
  focus(ids::kHisCallEdit, false);
  EXPECT_FALSE(rig.view->focusHold());
  focus(ids::kHisNameEdit, true);
  EXPECT_TRUE(rig.view->focusHold());
  focus(ids::kHisNameEdit, false);
  focus(ids::kHisQthEdit, true);
  EXPECT_FALSE(rig.view->focusHold());
  EXPECT_TRUE(qso().hasFocus(Field::Qth));
}

// --- a new call ------------------------------------------------------------------------------

TEST_F(QsoFieldsTest, ANewCallPutsPlainReportsBackToFiveNn) {
  rig.c.reportSent.setText("579");
  rig.c.reportReceived.setText("599 5NN");
  typeCall("J");
  EXPECT_EQ(rig.c.reportSent.text(), "5NN");
  EXPECT_EQ(rig.c.reportReceived.text(), "599 5NN");
  rig.c.reportSent.setText("57");
  rig.c.reportReceived.setText("449");
  typeCall("JA");
  EXPECT_EQ(rig.c.reportSent.text(), "57");
  EXPECT_EQ(rig.c.reportReceived.text(), "5NN");
}

TEST_F(QsoFieldsTest, WithTheFiveNnOptionOffTheReportsStay) {
  // The default options with "His RST" not going back to 5NN.
  std::string options = "NMNNN1123NN5001218NNNA";
  options[11] = 'N';
  rig.open(rig.writeSettings("no5nn.ini", {{slot::OptionFlags, options}}));
  ASSERT_FALSE(rig.view->station().hisRst5nn());
  rig.c.reportSent.setText("579");
  typeCall("J");
  EXPECT_EQ(rig.c.reportSent.text(), "579");
}

TEST_F(QsoFieldsTest, TheFirstCharacterOfACallEndsAutoCq) {
  TransmitText& text = rig.view->station().transmitText();
  text.queueForSending("CQ CQ CQ DE JA1XYZ K");
  text.setAutoCqActive(true);
  rig.c.autoCq.setEnabled(false);
  // A call field emptied (F1, Clear) is no answer.
  typeCall("");
  EXPECT_TRUE(text.autoCqActive());
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> CQ CQ CQ DE JA1XYZ K");

  typeCall("J");
  EXPECT_FALSE(text.autoCqActive());
  EXPECT_TRUE(rig.c.autoCq.enabled());
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
  // Without Auto CQ a call leaves the transmit pane alone.
  text.queueForSending("JA1ABC DE JA1XYZ");
  typeCall("JA");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> JA1ABC DE JA1XYZ");
}

// --- the receive pane's hold -----------------------------------------------------------------

TEST_F(QsoFieldsTest, TextDecodedWhileThePaneHasTheFocusAppearsWhenItLeaves) {
  ReceivedText& rx = rig.view->station().receivedText();
  rx.appendReceivedText("CQ");
  focus(ids::kReceivePane, true);
  rx.appendWordSpace();
  rx.appendReceivedText("DE");
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ");
  // A second report of the same focus keeps what is held.
  focus(ids::kReceivePane, true);
  rig.c.receivePane.setSelection(4, 6);
  focus(ids::kReceivePane, false);
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DE");
  rx.appendReceivedText("K");
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DEK");
  // The next hold starts empty.
  focus(ids::kReceivePane, true);
  focus(ids::kReceivePane, false);
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DEK");
}

// --- F4 --------------------------------------------------------------------------------------

struct CaptureCase {
  const char* name;
  const char* pane;
  bool found;
  const char* call;  // the his-call field afterwards (it starts as "K1XX")
};

const CaptureCase kCaptures[] = {
    {"TheCallInAReply", "RX> CQ CQ DE JA1ABC K", true, "JA1ABC"},
    // After a long pause the newest stretch is tried first, then the one before it.
    {"BeforeALongPause", "RX> DE JA1ABC  UR 599", true, "JA1ABC"},
    {"AfterALongPause", "RX> UR 599  DE JH1XYZ K", true, "JH1XYZ"},
    // The newest turn holds no call: the scan goes on to the turn before it.
    {"AnEarlierTurn", "RX> DE JA1ABC\rTX> R\rRX> TNX 599", true, "JA1ABC"},
    // A prompt with almost nothing after it ends the scan.
    {"ANewTurnBarelyStarted", "RX> DE JA1ABC\rTX> R\rRX> K", false, "K1XX"},
    // Only the last thirty characters are looked at.
    {"OutsideTheWindow", "RX> DE JA1ABC UR NAME TARO TARO QTH TOKYO TOKYO", false, "K1XX"},
    {"InsideTheWindow", "RX> QSL DE JA1ABC NAME TARO QTH TOKYO", true, "JA1ABC"},
    // One stretch is one candidate: its last digit decides, here a report's.
    {"AReportAfterTheCall", "RX> DE JA1ABC UR 599 BK", false, "K1XX"},
    {"NoCallAtAll", "RX> UR 599 5NN TNX", false, "K1XX"},
    {"AnEmptyPane", "", false, "K1XX"},
};

TEST_F(QsoFieldsTest, FFourCapturesTheNewestCallInTheReceivedText) {
  for (const CaptureCase& c : kCaptures) {
    rig.c.hisCall.setText("K1XX");
    showReceived(c.pane);
    EXPECT_EQ(qso().captureCallFromReceivePane(), c.found) << c.name;
    EXPECT_EQ(rig.c.hisCall.text(), c.call) << c.name;
  }
}

TEST_F(QsoFieldsTest, FFourOnTheDecodersOwnText) {
  ReceivedText& rx = rig.view->station().receivedText();
  for (const char* t : {"CQ", "CQ", "D", "E", "J", "A", "1", "A", "B", "C", "K"}) {
    rx.appendReceivedText(t);
    if (std::string_view(t) == "CQ" || std::string_view(t) == "E" || std::string_view(t) == "C")
      rx.appendWordSpace();
  }
  ASSERT_EQ(rig.c.receivePane.text(), "RX> CQ CQ DE JA1ABC K");
  EXPECT_TRUE(qso().captureCallFromReceivePane());
  EXPECT_EQ(rig.c.hisCall.text(), "JA1ABC");
}

}  // namespace
}  // namespace sparkwheel

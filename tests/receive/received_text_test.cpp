#include "receive/received_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"

namespace sparkwheel {
namespace {

using platform::TextFormat;

class RecordingTranscript final : public TranscriptHook {
 public:
  bool on = true;
  std::vector<std::string> turns;
  bool transcriptOn() const override { return on; }
  void writeTranscriptTurn(std::string_view turn) override { turns.emplace_back(turn); }
};

constexpr TextFormat kEchoFormat{{200, 0, 0}, true};

// Received text alone with its own pane writer: a recording transcript counts the turns, and
// the echo of sent text is laid down by hand in an odd format, so each test shows exactly
// which turn and format the received text itself chose.
class ReceivedTextTest : public ::testing::Test {
 protected:
  ReceivedTextTest() {
    caption.setText(ReceivedText::kCaptionIdle);
    rx.clearReceivePane();
    writer.setTranscript(&transcript);
  }

  // What the keying engine leaves behind after echoing sent text.
  void echoSent(std::string_view sent) {
    pane.setCaret(-1);
    pane.setInsertionFormat(kEchoFormat);
    pane.insert("\r\nTX> ");
    pane.insert(sent);
    shared.echoMode = kEchoTransmit;
  }

  ReceiveShared shared;
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane pane;
  platform::memory::MemoryTextEdit hisCall;
  platform::memory::MemoryLabel caption;
  RecordingTranscript transcript;
  ReceivePaneWriter writer{pane, shared};
  ReceivedText rx{shared, ui, writer, hisCall, caption};
};

TEST_F(ReceivedTextTest, ClearLeavesOnlyThePaneStartInReceiveFormat) {
  rx.appendReceivedText("CQ");
  echoSent("DE JA1ABC");
  rx.clearReceivePane();
  EXPECT_EQ(pane.text(), "RX> ");
  EXPECT_EQ(pane.formatAt(0), ReceivePaneWriter::kReceiveFormat);
  EXPECT_EQ(pane.insertionFormat(), ReceivePaneWriter::kReceiveFormat);
  EXPECT_EQ(shared.echoMode, kEchoReceived);
  rx.appendReceivedText("E");
  EXPECT_EQ(pane.text(), "RX> E");
}

TEST_F(ReceivedTextTest, ReceivedTextAfterEchoOpensOneReceiveTurn) {
  rx.appendReceivedText("E");
  echoSent("K");
  rx.appendReceivedText("T");
  rx.appendReceivedText("? ");
  EXPECT_EQ(pane.text(), "RX> E\rTX> K\rRX> T? ");
  EXPECT_EQ(shared.echoMode, kEchoReceived);
  // The echo keeps its format; the new turn and its text are in the receive format.
  const int turnStart = static_cast<int>(std::string_view("RX> E\rTX> K").size());
  EXPECT_EQ(pane.formatAt(turnStart - 1), kEchoFormat);
  for (int pos = turnStart; pos < pane.length(); ++pos) {
    EXPECT_EQ(pane.formatAt(pos), ReceivePaneWriter::kReceiveFormat) << pos;
  }
  EXPECT_EQ(transcript.turns, std::vector<std::string>{"RX"});
}

TEST_F(ReceivedTextTest, WordSpaceAfterEchoIsOnlyTheReceivePrefix) {
  transcript.on = false;
  echoSent("TU");
  shared.echoMode = kEchoUnsendable;
  rx.appendWordSpace();
  rx.appendWordSpace();
  rx.appendReceivedText("R");
  EXPECT_EQ(pane.text(), "RX> \rTX> TU\rRX>  R");
  EXPECT_TRUE(transcript.turns.empty());  // transcript off: no turn written
}

TEST_F(ReceivedTextTest, NothingIsWrittenWhileSending) {
  echoSent("CQ");
  shared.receiveEnabled = false;
  rx.appendReceivedText("E");
  rx.appendWordSpace();
  EXPECT_EQ(pane.text(), "RX> \rTX> CQ");
  EXPECT_EQ(shared.echoMode, kEchoTransmit);
  EXPECT_TRUE(transcript.turns.empty());
}

// The operator may have clicked into the pane or selected some of it; decoded text still
// goes to the end and replaces nothing.
TEST_F(ReceivedTextTest, TextGoesToTheEndWhereverTheCaretIs) {
  rx.appendReceivedText("CQ");
  pane.setSelection(0, 2);
  rx.appendReceivedText("K");
  pane.setSelection(1, 3);
  rx.appendWordSpace();
  echoSent("R");
  pane.setSelection(0, 4);
  rx.appendReceivedText("E");
  EXPECT_EQ(pane.text(), "RX> CQK \rTX> R\rRX> E");
}

TEST_F(ReceivedTextTest, HeldTextWaitsForTheConsole) {
  rx.appendReceivedText("A");
  rx.setHolding(true);
  rx.appendReceivedText("C");
  rx.appendReceivedText("Q");
  rx.appendWordSpace();
  rx.appendReceivedText("? ");
  EXPECT_EQ(pane.text(), "RX> A");
  rx.setHolding(false);
  EXPECT_EQ(rx.takeHeld(), "CQ ? ");
  EXPECT_EQ(rx.takeHeld(), "");
  rx.appendReceivedText("K");
  EXPECT_EQ(pane.text(), "RX> AK");
}

// The pane's hold from the console's side: what arrives while the operator works in the
// pane (even while sending) lands at the end of the pane when the focus leaves, in the
// receive format after echo and without a line of its own; the next hold starts empty.
TEST_F(ReceivedTextTest, AHoldEndsWithItsTextAtTheEndInTheReceiveFormat) {
  rx.appendReceivedText("A");
  echoSent("R");
  rx.startHold();
  rx.appendReceivedText("C");
  shared.receiveEnabled = false;
  rx.appendReceivedText("Q");
  shared.receiveEnabled = true;
  rx.startHold();  // a second report of the same focus keeps what is held
  rx.appendWordSpace();
  EXPECT_EQ(rx.holdBuffer(), "CQ ");
  pane.setSelection(0, 2);
  rx.endHold();
  EXPECT_FALSE(rx.holding());
  EXPECT_EQ(pane.text(), "RX> A\rTX> RCQ ");
  EXPECT_EQ(pane.formatAt(pane.length() - 1), ReceivePaneWriter::kReceiveFormat);
  EXPECT_EQ(shared.echoMode, kEchoReceived);
  EXPECT_TRUE(transcript.turns.empty());
  rx.appendReceivedText("K");
  EXPECT_EQ(pane.text(), "RX> A\rTX> RCQ K");

  rx.startHold();
  EXPECT_EQ(rx.holdBuffer(), "");
  rx.endHold();
  EXPECT_EQ(pane.text(), "RX> A\rTX> RCQ K");
}

struct CaptureCase {
  const char* name;
  std::vector<const char*> texts;  // nullptr: a word space
  const char* field;
  bool stillActive;
};

class CallCaptureTest : public ReceivedTextTest,
                        public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CallCaptureTest, FillsHisCallFromDecodedTexts) {
  const CaptureCase& c = GetParam();
  rx.startCallCapture();
  EXPECT_EQ(caption.text(), "HisCall");
  std::string shown = "RX> ";
  for (const char* text : c.texts) {
    if (text == nullptr) {
      rx.appendWordSpace();
      shown += ' ';
    } else {
      rx.appendReceivedText(text);
      shown += text;
    }
  }
  EXPECT_EQ(hisCall.text(), c.field);
  EXPECT_EQ(rx.callCaptureActive(), c.stillActive);
  EXPECT_EQ(caption.text(), c.stillActive ? "HisCall" : "HisCall (F1)");
  EXPECT_EQ(pane.text(), shown);  // every text reaches the pane, accepted or not
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallCaptureTest,
    ::testing::Values(CaptureCase{"jaCall", {"J", "A", "1", "A", "B", "C"}, "JA1ABC", true},
                      CaptureCase{"wordSpaceKeepsCapturing",
                                  {"J", "A", "1", "A", "B", "C", nullptr, "D", "E"},
                                  "JA1ABCDE",
                                  true},
                      CaptureCase{"sevenK", {"7", "K", "3"}, "7K3", true},
                      CaptureCase{"eightN", {"8", "N", "0"}, "8N0", true},
                      CaptureCase{"sevenThenAIsRejected", {"7", "A"}, "", true},
                      CaptureCase{"qFirstIsRejected", {"Q"}, "", true},
                      CaptureCase{"jThenSIsRejected", {"J", "S"}, "", true},
                      CaptureCase{"jrThenLetterIsRejected", {"J", "R", "X"}, "", true},
                      // The ranges include their ends: R after J, then 9.
                      CaptureCase{"rangeEnds", {"J", "R", "9"}, "JR9", true},
                      // A rejection starts over, so a call that follows noise is still caught.
                      CaptureCase{
                          "rejectionStartsOver", {"E", "7", "A", "J", "H", "1", "X"}, "JH1X", true},
                      // Fifteen accepted texts end the capture; later texts stay out of the field.
                      CaptureCase{"fifteenEndTheCapture",
                                  {"J", "A", "1", "A", "B", "C", "D", "E", "F", "G", "H", "I", "K",
                                   "L", "M", "N", "O"},
                                  "JA1ABCDEFGHIKLM",
                                  false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReceivedTextTest, EndingOrRestartingTheCapture) {
  rx.startCallCapture();
  rx.appendReceivedText("J");
  rx.appendReceivedText("A");
  rx.endCallCapture();
  EXPECT_FALSE(rx.callCaptureActive());
  EXPECT_EQ(caption.text(), "HisCall (F1)");
  rx.appendReceivedText("1");
  EXPECT_EQ(hisCall.text(), "JA");
  // A new capture starts from the first rule again and replaces the old field.
  rx.startCallCapture();
  rx.appendReceivedText("7");
  rx.appendReceivedText("L");
  EXPECT_EQ(hisCall.text(), "7L");
}

TEST_F(ReceivedTextTest, CaptureTakesTextsOfTheNewTurnAfterEcho) {
  echoSent("<CALLGET>");
  rx.startCallCapture();
  rx.appendReceivedText("J");
  rx.appendReceivedText("E");
  EXPECT_EQ(hisCall.text(), "JE");
  EXPECT_EQ(pane.text(), "RX> \rTX> <CALLGET>\rRX> JE");
}

}  // namespace
}  // namespace sparkwheel

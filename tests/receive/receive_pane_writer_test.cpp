// The receive pane's turns as the operator reads them: who wrote last decides whether a new
// "RX> " or "TX> " line starts, in which colour, and when the transcript turns.
#include "receive/receive_pane_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_controls.h"

namespace sparkwheel {
namespace {

class TurnLog final : public TranscriptHook {
 public:
  bool transcriptOn() const override { return true; }
  void writeTranscriptTurn(std::string_view turn) override { turns.emplace_back(turn); }
  std::vector<std::string> turns;
};

struct Step {
  char who;  // r received, s sent, u unsendable, f failure, l status line
  const char* text;
};

struct WriterCase {
  const char* name;
  std::vector<Step> steps;
  std::string pane;  // "\r" is one line break in the pane
  std::vector<std::string> turns;
  platform::TextFormat lastFormat;  // of the last character
};

class ReceivePaneWriterTurns : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ReceivePaneWriterTurns, StartLinesAndColoursByWhoWroteLast) {
  const WriterCase& c = GetParam();
  platform::memory::MemoryRichTextPane pane;
  platform::memory::MemoryMessageBox box;
  ReceiveShared shared;
  TurnLog log;
  ReceivePaneWriter writer(pane, shared);
  writer.setTranscript(&log);
  writer.clear();
  for (const Step& s : c.steps) {
    switch (s.who) {
      case 'r':
        writer.startReceiveTurn();
        writer.insertReceived(s.text);
        break;
      case 's':
        writer.echoSent(s.text);
        break;
      case 'u':
        writer.echoUnsendable(s.text);
        break;
      case 'f':
        writer.reportFailure(s.text, box);
        break;
      default:
        writer.reportLine(s.text);
    }
  }
  EXPECT_EQ(pane.text(), c.pane);
  EXPECT_EQ(log.turns, c.turns);
  EXPECT_EQ(pane.formatAt(pane.length() - 1), c.lastFormat);
}

constexpr platform::TextFormat kBlack = ReceivePaneWriter::kReceiveFormat;
constexpr platform::TextFormat kBlue = ReceivePaneWriter::kTransmitFormat;
constexpr platform::TextFormat kRed = ReceivePaneWriter::kUnsendableFormat;

INSTANTIATE_TEST_SUITE_P(
    Sequences, ReceivePaneWriterTurns,
    ::testing::Values(
        WriterCase{"ReceivedOnly", {{'r', "CQ"}, {'r', " DE"}}, "RX> CQ DE", {}, kBlack},
        WriterCase{"SentAfterReceived",
                   {{'r', "K"}, {'s', "R"}, {'s', "R"}},
                   "RX> K\rTX> RR",
                   {"TX"},
                   kBlue},
        WriterCase{"ReceivedAfterSent",
                   {{'s', "E"}, {'r', "T"}},
                   "RX> \rTX> E\rRX> T",
                   {"TX", "RX"},
                   kBlack},
        // An unsendable character inside the echo stays on its line, in red; the next sent
        // character goes on in blue.
        WriterCase{"UnsendableInsideEcho",
                   {{'s', "A"}, {'u', "#"}, {'s', "B"}},
                   "RX> \rTX> A#B",
                   {"TX"},
                   kBlue},
        WriterCase{"UnsendableFirst", {{'u', "#"}}, "RX> \rTX> #", {"TX"}, kRed},
        // A failure line ends whatever was there; received text after it opens its own line.
        WriterCase{"FailureThenReceived",
                   {{'r', "K"}, {'f', "HAMLOG NOT FOUND"}, {'r', "E"}},
                   "RX> K\rHAMLOG NOT FOUND\rRX> E",
                   {"RX"},
                   kBlack},
        WriterCase{"StatusLineKeepsTheTurn",
                   {{'r', "K"}, {'l', "Logger32 found\r\n"}, {'r', "E"}},
                   "RX> KLogger32 found\rE",
                   {},
                   kBlack}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReceivePaneWriter, AStatusLineLeavesTheOperatorsSelectionAlone) {
  platform::memory::MemoryRichTextPane pane;
  ReceiveShared shared;
  ReceivePaneWriter writer(pane, shared);
  writer.clear();
  writer.insertReceived("JA1ABC DE JH2XYZ");
  pane.setSelection(4, 10);
  writer.reportLine("Logger32 not found\r\n");
  EXPECT_EQ(pane.selection(), std::make_pair(4, 10));
  EXPECT_EQ(pane.text(), "RX> JA1ABC DE JH2XYZLogger32 not found\r");
}

}  // namespace
}  // namespace sparkwheel

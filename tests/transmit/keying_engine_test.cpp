#include "transmit/keying_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "receive/speed_scale.h"
#include "transmit/keying_fixture.h"

namespace sparkwheel {
namespace {

using testing::Edge;
using testing::KeyingRig;

struct TimingCase {
  const char* name;
  const char* text;
  double dot, dash, letterSpace, wordSpace;
  int pttLeadMs;
  std::vector<Edge> expected;  // line changes, ms from the first
};

class KeyingTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(KeyingTiming, KeysEveryLineChangeAtItsMillisecond) {
  const TimingCase& c = GetParam();
  KeyingRig rig;
  rig.state.dotWeight = c.dot;
  rig.state.dashWeight = c.dash;
  rig.state.letterSpaceWeight = c.letterSpace;
  rig.state.wordSpaceWeight = c.wordSpace;
  rig.state.pttLeadMs = c.pttLeadMs;
  rig.start();
  rig.type(c.text);
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.key.changes(), c.expected);
  EXPECT_TRUE(rig.receive.receiveEnabled.load());
}

INSTANTIATE_TEST_SUITE_P(
    Step15, KeyingTiming,
    ::testing::Values(
        // 60 ms dot, the word gap of 7 units between two characters.
        TimingCase{"EspaceE",
                   "E E",
                   1,
                   3,
                   3,
                   7,
                   0,
                   {{0, "KEY down"}, {60, "KEY up"}, {480, "KEY down"}, {540, "KEY up"}}},
        TimingCase{"HeavyDash",
                   "A",
                   1,
                   4.5,
                   3,
                   7,
                   0,
                   {{0, "KEY down"}, {60, "KEY up"}, {120, "KEY down"}, {390, "KEY up"}}},
        // The word space after a character would be 0 ms and is armed as 10: 2 + 1 units,
        // 10 ms, 1 unit = 250 ms.
        TimingCase{"WordSpaceFloor",
                   "E E",
                   1,
                   3,
                   3,
                   4,
                   0,
                   {{0, "KEY down"}, {60, "KEY up"}, {310, "KEY down"}, {370, "KEY up"}}},
        // letterSpace 5: a space after a letter is 9 units, a second one adds 7 more.
        TimingCase{"LetterSpace5",
                   "E E",
                   1,
                   3,
                   5,
                   7,
                   0,
                   {{0, "KEY down"}, {60, "KEY up"}, {600, "KEY down"}, {660, "KEY up"}}},
        TimingCase{"LetterSpace5TwoSpaces",
                   "E  E",
                   1,
                   3,
                   5,
                   7,
                   0,
                   {{0, "KEY down"}, {60, "KEY up"}, {1020, "KEY down"}, {1080, "KEY up"}}},
        TimingCase{"LetterGap",
                   "EE",
                   1,
                   3,
                   3,
                   7,
                   0,
                   {{0, "KEY down"}, {60, "KEY up"}, {240, "KEY down"}, {300, "KEY up"}}},
        // "[": K, a two-unit gap, N.
        TimingCase{"ExtraGapUnit",
                   "[",
                   1,
                   3,
                   3,
                   7,
                   0,
                   {{0, "KEY down"},
                    {180, "KEY up"},
                    {240, "KEY down"},
                    {300, "KEY up"},
                    {360, "KEY down"},
                    {540, "KEY up"},
                    {660, "KEY down"},
                    {840, "KEY up"},
                    {900, "KEY down"},
                    {960, "KEY up"}}},
        TimingCase{"PttLead100",
                   "T",
                   1,
                   3,
                   3,
                   7,
                   100,
                   {{0, "PTT on"}, {100, "KEY down"}, {280, "KEY up"}, {300, "PTT off"}}},
        // PTT stays up across characters and a space.
        TimingCase{"PttAcrossWord",
                   "E E",
                   1,
                   3,
                   3,
                   7,
                   25,
                   {{0, "PTT on"},
                    {25, "KEY down"},
                    {85, "KEY up"},
                    {505, "KEY down"},
                    {565, "KEY up"},
                    {585, "PTT off"}}}),
    [](const auto& param) { return std::string(param.param.name); });

// A tick held up or woken late, by less or more than the next step. The schedule may fall
// behind, never catch up at a mark's expense: every edge from the first one the hold delays
// comes exactly that much later, so each mark, gap and PTT lead keeps its full length and only
// the interval the hold fell into grows.
struct StallCase {
  const char* name;
  const char* text;
  int step;
  int pttLeadMs;
  testing::StallPlan stall;
};

void PrintTo(const StallCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyingStall : public ::testing::TestWithParam<StallCase> {};

std::vector<Edge> keyWithStall(const StallCase& c, testing::StallPlan stall) {
  testing::EngineRig rig;
  rig.state.txSpeedStep = c.step;
  rig.state.pttLeadMs = c.pttLeadMs;
  rig.staller.plan(stall);
  rig.start();
  rig.type(c.text);
  EXPECT_TRUE(rig.runToIdle());
  return rig.key.changes(false);
}

TEST_P(KeyingStall, NoMarkOrGapIsCutShortTheScheduleMovesOn) {
  const StallCase& c = GetParam();
  std::vector<Edge> expected = keyWithStall(c, {});
  const std::vector<Edge> stalled = keyWithStall(c, c.stall);
  std::size_t first = 0;
  while (first < std::min(expected.size(), stalled.size()) && stalled[first] == expected[first]) {
    ++first;
  }
  ASSERT_LT(first, expected.size()) << "the hold delayed nothing";
  for (std::size_t i = first; i < expected.size(); ++i) expected[i].ms += c.stall.ms;
  EXPECT_EQ(stalled, expected);
}

using testing::StallAt;
INSTANTIATE_TEST_SUITE_P(
    HeldTicks, KeyingStall,
    ::testing::Values(
        StallCase{"PttAssertHeldLongerThanTheLead", "TT", 15, 100, {StallAt::pttAssert, 1, 400}},
        StallCase{"PttAssertHeldPastOneSecond", "T", 31, 200, {StallAt::pttAssert, 1, 1200}},
        StallCase{"TakingRequestHeldBeforeADash", "TT", 15, 0, {StallAt::takingRequest, 2, 300}},
        StallCase{
            "TakingRequestHeldPastOneSecond", "TT", 15, 50, {StallAt::takingRequest, 2, 1500}},
        StallCase{"TakingRequestAfterAWordSpace", "E E", 25, 0, {StallAt::takingRequest, 3, 200}},
        // Woken late for the second dash of M, by more than the gap before it.
        StallCase{"LateKeyDownTickAtTopSpeed", "M", 31, 0, {StallAt::tickAfterKeyUp, 1, 80}},
        StallCase{"LateTickAtTheSlowestSpeed", "ET", 0, 0, {StallAt::tickAfterKeyUp, 1, 700}},
        // A late key-up lengthens that mark and nothing else.
        StallCase{"LateKeyUpTick", "TE", 25, 25, {StallAt::tickAfterKeyDown, 1, 500}},
        // A line write that blocks: its edge lands when the write returns.
        StallCase{"KeyDownWriteBlocks", "TT", 20, 0, {StallAt::keyDown, 2, 250}},
        StallCase{"KeyUpWriteBlocksInsideACharacter", "A", 10, 0, {StallAt::keyUp, 1, 100}},
        StallCase{"ShortHoldWithinTheGap", "EE", 15, 0, {StallAt::keyUp, 1, 7}}),
    [](const auto& param) { return std::string(param.param.name); });

// Farnsworth spacing: the characters keep the keying speed, the letter and word gaps grow so
// that "PARIS " takes one minute divided by the Farnsworth speed, word gaps staying in the
// weights' proportion to letter gaps. A Farnsworth speed at or above the keying speed, or 0,
// keys the weights alone.
struct FarnsworthCase {
  const char* name;
  int step;
  double farnsworthWpm, letterSpace;
  long long parisMs;  // from the first mark of one PARIS to the first of the next
};

class Farnsworth : public ::testing::TestWithParam<FarnsworthCase> {};

TEST_P(Farnsworth, StretchesOnlyTheGapsToTheOverallSpeed) {
  const FarnsworthCase& c = GetParam();
  KeyingRig rig;
  rig.state.txSpeedStep = c.step;
  rig.state.letterSpaceWeight = c.letterSpace;
  rig.state.farnsworthWpm = c.farnsworthWpm;
  rig.start();
  rig.type("PARIS PARIS");
  ASSERT_TRUE(rig.runToIdle());
  const auto e = rig.key.changes();
  ASSERT_EQ(e.size(), 56u);  // 14 marks a word
  // Five gaps, each rounded to the millisecond.
  EXPECT_NEAR(e[28].ms - e[0].ms, c.parisMs, 3);
  const long long unit = std::llround(SpeedScale::unitMs(c.step));
  EXPECT_EQ(e[1].ms - e[0].ms, unit);                               // P's dot
  EXPECT_EQ(e[3].ms - e[2].ms, 3 * unit);                           // and dash
  const double letterGap = static_cast<double>(e[8].ms - e[7].ms);  // P to A
  const double wordGap = static_cast<double>(e[28].ms - e[27].ms);  // S to P
  EXPECT_NEAR(wordGap / letterGap, (c.letterSpace + 4) / c.letterSpace, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Farnsworth,
                         ::testing::Values(FarnsworthCase{"Off", 15, 0, 3, 3000},
                                           FarnsworthCase{"TenOverTwenty", 15, 10, 3, 6000},
                                           FarnsworthCase{"FifteenOverTwenty", 15, 15, 3, 4000},
                                           FarnsworthCase{"EighteenOverThirty", 25, 18, 3, 3333},
                                           FarnsworthCase{"WideLetterSpace", 15, 12, 3.5, 5000},
                                           FarnsworthCase{"AboveTheKeyingSpeed", 15, 25, 3, 3000}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(KeyingEngine, WithoutLeadTimeNeverTouchesPtt) {
  KeyingRig rig;
  rig.start();
  rig.type("TEST");
  ASSERT_TRUE(rig.runToIdle());
  for (const Edge& e : rig.key.edges()) EXPECT_TRUE(e.what.starts_with("KEY")) << e;
  EXPECT_EQ(rig.key.changes().size(), 12u);  // T E S S S T: six marks
}

TEST(KeyingEngine, PttDropsAndRisesAgainWithAFreshLeadForTextAddedAfterTheTail) {
  KeyingRig rig;
  rig.state.pttLeadMs = 50;
  rig.start();
  rig.type("E");
  ASSERT_TRUE(rig.runToIdle());
  rig.type("E");
  ASSERT_TRUE(rig.runToIdle());
  const auto c = rig.key.changes();
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[3].what, "PTT off");
  EXPECT_EQ(c[4].what, "PTT on");
  EXPECT_EQ(c[5].ms - c[4].ms, 50);
}

TEST(KeyingEngine, SpeedAppliesFromTheNextArmedStep) {
  KeyingRig rig;
  rig.state.txSpeedStep = 31;  // 33.33 ms
  rig.start();
  rig.type("I");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.key.changes(),
            (std::vector<Edge>{{0, "KEY down"}, {33, "KEY up"}, {66, "KEY down"}, {99, "KEY up"}}));
}

TEST(KeyingEngine, EchoesSentTextAfterAFreshLineAndTurnsTheTranscript) {
  struct Transcript : TranscriptHook {
    bool transcriptOn() const override { return true; }
    void writeTranscriptTurn(std::string_view turn) override { turns.emplace_back(turn); }
    std::vector<std::string> turns;
  } transcript;
  KeyingRig rig;
  rig.start();
  rig.paneWriter.setTranscript(&transcript);
  rig.type("CQ #1");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.receivePane.text(), "RX> \rTX> CQ #1");
  const int start = 5;  // after "RX> \r"
  for (int i = start; i < rig.receivePane.length(); ++i) {
    const bool unsendable = rig.receivePane.textRange(i, i + 1) == "#";
    EXPECT_EQ(rig.receivePane.formatAt(i), unsendable ? ReceivePaneWriter::kUnsendableFormat
                                                      : ReceivePaneWriter::kTransmitFormat)
        << i;
  }
  EXPECT_EQ(transcript.turns, std::vector<std::string>{"TX"});
  EXPECT_EQ(rig.receive.echoMode.load(), kEchoTransmit);
}

TEST(KeyingEngine, AnUnsendableCharacterAloneIsEchoedButNotKeyed) {
  KeyingRig rig;
  rig.start();
  rig.type("#");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_TRUE(rig.key.edges().empty());
  EXPECT_EQ(rig.receivePane.text(), "RX> \rTX> #");
  EXPECT_EQ(rig.receivePane.formatAt(9), ReceivePaneWriter::kUnsendableFormat);
  EXPECT_EQ(rig.receivePane.formatAt(5), ReceivePaneWriter::kTransmitFormat);
  EXPECT_EQ(rig.receive.echoMode.load(), kEchoUnsendable);
}

TEST(KeyingEngine, LineBreaksAreSkippedSilentlyAndNoEchoWithoutMonitor) {
  KeyingRig rig;
  rig.start();
  rig.type("E\r\nE");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.receivePane.text(), "RX> \rTX> EE");
  rig.state.monitorEcho = false;
  rig.type("T");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.receivePane.text(), "RX> \rTX> EE");
  EXPECT_EQ(rig.key.changes().size(), 6u);
}

TEST(KeyingEngine, MutesTheReceiverFromTheFirstElementUntilTheTextRunsOut) {
  testing::EngineRig rig;
  rig.state.pttLeadMs = 25;
  rig.start();
  rig.type("EE");
  rig.timer.runUntil([&] { return rig.key.changes().size() == 2; }, 5000);  // PTT, first dot
  EXPECT_FALSE(rig.receive.receiveEnabled.load());
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_TRUE(rig.receive.receiveEnabled.load());
  EXPECT_GE(rig.wiring.sampleRestarts, 1);  // at the PTT drop
  EXPECT_EQ(rig.wiring.decoderResets, 4);   // each take and each end of character
  EXPECT_EQ(rig.wiring.blockClears, 1);     // once, when the text ran out
}

TEST(KeyingEngine, NothingIsSentBeforeSoundCaptureRuns) {
  KeyingRig rig;
  rig.state.captureRunning = false;
  rig.start();
  rig.type("TEST");
  rig.timer.advance(10000);
  EXPECT_TRUE(rig.key.edges().empty());
  EXPECT_EQ(rig.state.sendPosition.load(), 4);
  rig.state.captureRunning = true;
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.key.changes().size(), 12u);
}

TEST(KeyingEngine, TxEditPauseFinishesTheCharacterKeepsPttAndResumesWhereItStopped) {
  KeyingRig rig;
  rig.state.pttLeadMs = 50;
  rig.start();
  rig.type("TEST");
  // Pause while S is being keyed (its first dot is down).
  rig.timer.runUntil([&] { return rig.key.changes().size() == 6; }, 10000);
  rig.state.txEditPause = true;
  rig.timer.advance(5000);
  auto c = rig.key.changes();
  ASSERT_EQ(c.size(), 11u);  // PTT on, T, E and all three marks of S
  EXPECT_EQ(c.back().what, "KEY up");
  EXPECT_TRUE(rig.state.pttOn.load());
  EXPECT_EQ(rig.state.sendPosition.load(), 7);
  rig.state.txEditPause = false;
  ASSERT_TRUE(rig.runToIdle());
  c = rig.key.changes();
  ASSERT_EQ(c.size(), 14u);  // the last T and PTT off, no second PTT on
  EXPECT_EQ(c[11].what, "KEY down");
  EXPECT_EQ(c[12].ms - c[11].ms, 180);
  EXPECT_EQ(c[13].what, "PTT off");
}

// Who switches PTT is the key line's choice, and it knows whether HamLog was found: the
// engine asks it, so a key line set to HamLog without a HamLog drops every character.
TEST(KeyingEngine, PttThroughMissingHamLogDropsEachCharacterWithAMessage) {
  KeyingRig rig;
  rig.station->keyLine().setPttControl(PttControl::HamLog);
  ASSERT_TRUE(rig.station->keyLine().pttThroughMissingHamLog());
  rig.state.pttLeadMs = 100;
  rig.start();
  rig.type("EE");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_TRUE(rig.ports.events().empty());
  const auto shown = rig.messageBox.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Hamlog not found");
  EXPECT_TRUE(rig.receive.receiveEnabled.load());
}

TEST(KeyingEngine, TagsAtTheSendPositionAreConsumedNotKeyed) {
  KeyingRig rig;
  rig.start();
  rig.type("<+2 UP>E<ORIGINAL>E");
  ASSERT_TRUE(rig.runToIdle());
  const auto c = rig.key.changes();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[1].ms - c[0].ms, 55);  // step 17: 6000 / 110 ms
  EXPECT_EQ(c[3].ms - c[2].ms, 60);  // back at step 15
  EXPECT_EQ(rig.receivePane.text(), "RX> \rTX> EE");
  EXPECT_EQ(rig.txSlider.position(), 15);
}

TEST(KeyingEngine, ATagCompletedAfterTheEngineTookItsBracketIsSentAsText) {
  KeyingRig rig;
  rig.hisCall.setText("JA1ABC");
  rig.start();
  rig.type("<");
  ASSERT_TRUE(rig.runToIdle());
  rig.type("VK_F1>");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.hisCall.text(), "JA1ABC");
  EXPECT_EQ(rig.receivePane.text(), "RX> \rTX> <VK_F1>");
  EXPECT_EQ(rig.key.changes().size(), 2u * (4 + 3 + 4 + 5));  // the marks of V, K, F and 1
}

TEST(KeyingEngine, ClearingThePaneWhileKeyingFinishesTheCharacterOnly) {
  KeyingRig rig;
  rig.start();
  rig.type("TEST");
  rig.timer.runUntil([&] { return rig.key.changes().size() == 1; }, 10000);  // T is down
  rig.text->clearTransmitPane();
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.key.changes().size(), 2u);
  EXPECT_EQ(rig.transmitPane.text(), "TX> ");
}

// Backspace over sent text leaves the send position past the end; the next tick pulls it
// back, so the text typed afterwards is sent.
TEST(KeyingEngine, AnEditedPaneShorterThanTheSendPositionIsFollowed) {
  KeyingRig rig;
  rig.start();
  rig.type("EEE");
  ASSERT_TRUE(rig.runToIdle());
  rig.transmitPane.setSelection(5, 7);
  rig.transmitPane.insert("");
  rig.state.paneEdited = true;
  rig.timer.advance(100);
  EXPECT_EQ(rig.state.sendPosition.load(), 5);
  rig.type("T");
  ASSERT_TRUE(rig.runToIdle());
  EXPECT_EQ(rig.state.sendPosition.load(), 6);
  EXPECT_EQ(rig.key.changes().size(), 8u);  // E E E T
}

TEST(KeyingEngine, StopCancelsTheTimerEvenFromInsideATick) {
  KeyingRig rig;
  rig.start();
  rig.type("TEST");
  rig.timer.runUntil([&] { return rig.key.changes().size() == 3; }, 10000);
  rig.engine->stop();
  EXPECT_EQ(rig.timer.armedCount(), 0);
  rig.timer.advance(5000);
  EXPECT_EQ(rig.key.changes().size(), 3u);
}

// The slow pass is the station's (its logging programs, its caption); the engine only runs
// it, on the 101st tick of every hundred and one.
TEST(KeyingEngine, RunsTheHousekeepingPassOnEvery101stTick) {
  testing::EngineRig rig;
  rig.start();
  rig.timer.advance(57 * 100);
  EXPECT_EQ(rig.wiring.housekeeping, 0);
  rig.timer.advance(57);
  EXPECT_EQ(rig.wiring.housekeeping, 1);
  rig.timer.advance(57 * 100);
  EXPECT_EQ(rig.wiring.housekeeping, 1);
  rig.timer.advance(57);
  EXPECT_EQ(rig.wiring.housekeeping, 2);
}

struct MatchCase {
  const char* label;
  int step;
};

class MatchReceiveSpeed : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchReceiveSpeed, PicksTheHighestStepNotFasterThanTheReceiver) {
  KeyingRig rig;
  rig.start();
  platform::memory::MemoryLabel rxLabel{GetParam().label};
  rig.engine->matchReceiveSpeed(rxLabel);
  EXPECT_EQ(rig.txSlider.position(), GetParam().step);
  EXPECT_EQ(rig.state.txSpeedStep.load(), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Labels, MatchReceiveSpeed,
                         ::testing::Values(MatchCase{"115/Min", 18}, MatchCase{"20/Min", 0},
                                           MatchCase{"100/Min", 15}, MatchCase{"180/Min", 31},
                                           MatchCase{"/Min", 0}));

TEST(MatchReceiveSpeed, ForgetsTheSpeedSavedByTags) {
  KeyingRig rig;
  rig.start();
  rig.type("<+1 UP>");
  rig.timer.advance(500);
  platform::memory::MemoryLabel rxLabel{"100/Min"};
  rig.engine->matchReceiveSpeed(rxLabel);
  rig.type("<ORIGINAL>");
  rig.timer.advance(500);
  EXPECT_EQ(rig.txSlider.position(), 15);
  EXPECT_EQ(rig.state.sendPosition.load(), rig.transmitPane.length());
}

}  // namespace
}  // namespace sparkwheel

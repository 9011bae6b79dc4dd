#include "receive/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/speed_scale.h"
#include "receive/support/decoder_console.h"
#include "receive/support/level_stream.h"

namespace sparkwheel {
namespace {

using test_support::LevelStream;
using test_support::MorseTiming;

// Timing of the worked speed example: dot 15, dash 45, element gap 15, letter gap 45 ticks.
constexpr MorseTiming kFast{15, 45, 15, 45, 105};

class DecoderTest : public ::testing::Test, protected test_support::DecoderConsole {
 protected:
  DecoderTest() {
    pane.setInsertObserver([this](const std::string& text) { inserts.push_back(text); });
  }

  // Texts the decoder wrote, one per insertion.
  std::vector<std::string> written() const { return inserts; }
  std::string shown() const { return pane.text().substr(ReceivePaneWriter::kPaneStart.size()); }
  void feed(const LevelStream& stream) { stream.feed(decoder); }

  std::vector<std::string> inserts;
};

struct StreamCase {
  const char* name;
  std::vector<int> marksAndGaps;  // alternating, starting with a mark
  std::vector<std::string> written;
};

class DecoderStreamTest : public DecoderTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(DecoderStreamTest, WritesTheDecodedTexts) {
  ASSERT_EQ(decoder.dashThreshold(), 41);
  ASSERT_EQ(decoder.letterThreshold(), 41);
  LevelStream stream;
  bool isMark = true;
  for (int ticks : GetParam().marksAndGaps) {
    isMark ? stream.mark(ticks) : stream.gap(ticks);
    isMark = !isMark;
  }
  feed(stream);
  EXPECT_EQ(written(), GetParam().written);
}

// Thresholds 41/41 throughout: a mark above 41 ticks is a dash, a gap above 41 ends the
// character, and 102 ticks of silence are not yet a word space.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, DecoderStreamTest,
    ::testing::Values(
        StreamCase{"dot", {20, 50}, {"E"}}, StreamCase{"dash", {60, 50}, {"T"}},
        StreamCase{"markAtThresholdIsDot", {41, 50}, {"E"}},
        StreamCase{"markAboveThresholdIsDash", {42, 50}, {"T"}},
        StreamCase{"gapAtThresholdHolds", {20, 41}, {}},
        StreamCase{"gapAboveThresholdEnds", {20, 42}, {"E"}},
        // A held gap of exactly the threshold is still a letter boundary when the
        // character is finished.
        StreamCase{"gapAtThresholdSplitsAtFinish", {20, 41, 20, 50}, {"E", "E"}},
        StreamCase{"gapBelowThresholdJoins", {20, 40, 20, 50}, {"I"}},
        StreamCase{"innerGapOfTen", {20, 10, 60, 50}, {"A"}},
        StreamCase{"silenceBelowWordSpace", {20, 102}, {"E"}},
        StreamCase{"silenceMakesWordSpace", {20, 103}, {"E", " "}},
        StreamCase{"atMostThreeWordSpaces", {20, 3000}, {"E", " ", " ", " "}},
        StreamCase{"spacesCountAgainAfterText", {20, 103, 60, 309}, {"E", " ", "T", " ", " ", " "}},
        // -.-.--.- without letter gaps is a table group, written as one text.
        StreamCase{"runTogetherCq",
                   {60, 10, 20, 10, 60, 10, 20, 10, 60, 10, 60, 10, 20, 10, 60, 50},
                   {"CQ"}},
        StreamCase{"lettersWithGapsStaySeparate",
                   {60, 10, 20, 10, 60, 10, 20, 50, 60, 10, 60, 10, 20, 10, 60, 50},
                   {"C", "Q"}},
        // Eight dots have no entry: no cut below 1.4 x the mean gap, so the run is cut from the
        // end until five dots decode, and the rest is S.
        StreamCase{"eightDotsSplit",
                   {20, 10, 20, 10, 20, 10, 20, 10, 20, 10, 20, 10, 20, 10, 20, 50},
                   {"5", "S"}},
        // .-... has no entry either; a clearly longer inner gap is where it is cut.
        StreamCase{"cutAtTheLongGap", {20, 10, 60, 30, 20, 10, 20, 10, 20, 50}, {"A", "S"}},
        StreamCase{"evenGapsCutFromTheEnd", {20, 10, 60, 10, 20, 10, 20, 10, 20, 50}, {"L", "E"}},
        // A gap above the mean but below 1.4 x the mean is no cut.
        StreamCase{"cutNeedsMoreThanTheMean", {20, 10, 60, 14, 20, 10, 20, 10, 20, 50}, {"L", "E"}},
        // ..-.. has no entry; of two equal long gaps the later one is the cut.
        StreamCase{"tieGoesToTheLaterGap", {20, 10, 20, 30, 60, 30, 20, 10, 20, 50}, {"U", "I"}},
        // .-..-: the 28 reaches 1.4 x the mean but not the 40 before it, so the cut stays at 40.
        StreamCase{
            "cutFollowsTheRunningMaximum", {20, 40, 60, 28, 20, 4, 20, 4, 60, 50}, {"E", "X"}},
        // .-.-.-..: the cut at the later 40 leaves .-.- without entry; the search is repeated
        // before that cut (not merely one gap shorter, which would cut at ". ") and writes A.
        StreamCase{"retrySearchesBeforeTheFailedCut",
                   {20, 30, 60, 40, 20, 10, 60, 40, 20, 30, 60, 30, 20, 10, 20, 50},
                   {"A", "AL"}},
        // -.----.: after K the search for ---. starts past the 40 that cut off K.
        StreamCase{"laterCutsSearchOnlyPastTheLastCut",
                   {60, 20, 20, 10, 60, 40, 60, 10, 60, 10, 60, 10, 20, 50},
                   {"K", "O", "E"}},
        StreamCase{"markAtThresholdIsDotInARun", {20, 10, 41, 50}, {"I"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DecoderTest, SpeedEstimateOfTheWorkedExample) {
  // Six A's: twelve tones of 15 and 45 ticks, six element gaps of 15 and five letter gaps of 45.
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", kFast).gap(60));
  EXPECT_EQ(decoder.dashThreshold(), 30);
  EXPECT_EQ(decoder.letterThreshold(), 30);
  EXPECT_EQ(decoder.receiveStep(), 23);
  EXPECT_EQ(speedLabel.text(), "138/Min");
  EXPECT_EQ(slider.position(), 23);
  EXPECT_TRUE(decoder.autoSpeed());
  EXPECT_EQ(shown(), "AAAAAA");
}

struct EstimateCase {
  const char* name;
  std::vector<int> gapsBefore;  // the quiet before each of the twelve tones
  std::vector<int> tones;
  int dash, letter;
  const char* label;
  int step;
};

class EstimateTest : public DecoderTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(EstimateTest, TakesThresholdsAndSpeedFromTwelveTones) {
  const EstimateCase& c = GetParam();
  ASSERT_EQ(c.tones.size(), c.gapsBefore.size());
  LevelStream stream;
  for (std::size_t i = 0; i < c.tones.size(); ++i) stream.gap(c.gapsBefore[i]).mark(c.tones[i]);
  feed(stream.gap(1));
  EXPECT_EQ(decoder.dashThreshold(), c.dash);
  EXPECT_EQ(decoder.letterThreshold(), c.letter);
  EXPECT_EQ(speedLabel.text(), c.label);
  EXPECT_EQ(decoder.receiveStep(), c.step);
  EXPECT_EQ(slider.position(), c.step);
}

// Uneven lengths, so that each median, each integer division and each search shows. The
// silence of 400 before the first tone stands for any pause and is replaced by the last gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTest,
    ::testing::Values(
        // Tones sorted, the 3 dropped: mean (1 + 329) / 11 = 30, so 30 still counts as a dot;
        // dots 14 16 18 30 give 18, dashes 31 ... 40 give 37; dash threshold min(36, 55 / 2).
        // Gaps 10 11 12 14 15 24 25 30 33 35 40, limit 249 / 10 = 24: six element gaps, the
        // fourth (14) is the element gap; the first above 28 is 30; min(28, 44 / 2) = 22.
        // 300000 / ((180 + 140 + 180 + 148) x 2.897) + 0.5 = 160.3; first step >= 158: 27 (160).
        EstimateCase{"upperMedianOfFourDots",
                     {400, 25, 12, 33, 10, 15, 30, 24, 35, 40, 11, 14},
                     {37, 14, 3, 31, 18, 32, 30, 34, 16, 38, 39, 40},
                     27,
                     22,
                     "160/Min",
                     27},
        // Tones: the 4 dropped, mean 627 / 11 = 57; dots 20 20 22 24 24 give 22, dashes
        // 76 ... 96 their upper median 88; dash threshold min(44, 110 / 2) = 44. Gaps 10 10 12
        // 12 14 28 40 44 48 60 120, limit 39: element gap 12; from the seventh on, 40 is the
        // first above 24 (the 28 before it does not count, the 120 is never reached);
        // min(24, 52 / 2) = 24. 300000 / (932 x 2.897) + 0.5 = 111.6; first step >= 109: 17 (110).
        EstimateCase{"upperMedianOfSixDashes",
                     {400, 28, 12, 40, 10, 44, 12, 48, 14, 60, 120, 10},
                     {76, 20, 4, 80, 22, 84, 20, 88, 24, 92, 24, 96},
                     44,
                     24,
                     "111/Min",
                     17}),
    [](const auto& p) { return std::string(p.param.name); });

// For the estimate a tone runs from the first tick at the threshold to the next tick at it;
// the decoder counts those ticks as gap. The six A's of the worked example framed by such
// ticks measure 16 and 46 with gaps of 14 and 44 (thresholds min(32, 31) and min(28, 29)),
// and still read AAAAAA.
TEST_F(DecoderTest, TicksAtTheThresholdBelongToTheToneForTheEstimate) {
  LevelStream stream;
  stream.gap(100);
  for (int letter = 0; letter < 6; ++letter) {
    if (letter > 0) stream.gap(43);
    stream.atThreshold(1).mark(15).atThreshold(1).gap(13).atThreshold(1).mark(45).atThreshold(1);
  }
  feed(stream.gap(60));
  EXPECT_EQ(decoder.dashThreshold(), 31);
  EXPECT_EQ(decoder.letterThreshold(), 28);
  EXPECT_EQ(speedLabel.text(), "138/Min");
  EXPECT_EQ(shown(), "AAAAAA");
}

struct RejectedEstimate {
  const char* name;
  std::string code;
  MorseTiming timing;
};

class RejectedEstimateTest : public DecoderTest,
                             public ::testing::WithParamInterface<RejectedEstimate> {};

TEST_P(RejectedEstimateTest, LeavesTheSpeedAlone) {
  feed(LevelStream().gap(100).morse(GetParam().code, GetParam().timing).gap(200));
  EXPECT_EQ(decoder.dashThreshold(), 41);
  EXPECT_EQ(decoder.letterThreshold(), 41);
  EXPECT_EQ(decoder.receiveStep(), 15);
  EXPECT_EQ(speedLabel.text(), "100/Min");
  EXPECT_EQ(slider.position(), 15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedEstimateTest,
    ::testing::Values(
        // All tones of one length: no group of long tones.
        RejectedEstimate{"allDots", "... ... ... ...", kFast},
        // Dashes seven dots long are no Morse.
        RejectedEstimate{"dashTooLong", ".- .- .- .- .- .-", {10, 70, 15, 45, 105}},
        // Letter gaps beyond five element gaps: no letter gap is believed.
        RejectedEstimate{"letterGapTooLong", ".- .- .- .- .- .-", {15, 45, 10, 90, 200}},
        // Every gap equal: no letter gap at all.
        RejectedEstimate{"noLetterGap", ".-.-.-.-.-.-", {15, 45, 15, 15, 105}},
        // Letter gaps no longer than two element gaps.
        RejectedEstimate{"letterGapTooShort", ".- .- .- .- .- .-", {15, 45, 15, 25, 105}},
        // Dashes shorter than two dots.
        RejectedEstimate{"dashTooShort", ".- .- .- .- .- .-", {15, 25, 15, 45, 105}},
        // Two dots left beside nine dashes once the shortest tone is dropped.
        RejectedEstimate{"twoDotsOnly", "--- --- --- ...", kFast},
        // Well-formed timing, but 690/Min and 19/Min lie outside the speeds believed.
        RejectedEstimate{"tooFast", ".- .- .- .- .- .-", {3, 9, 3, 9, 21}},
        RejectedEstimate{"tooSlow", ".- .- .- .- .- .-", {110, 330, 110, 330, 770}}),
    [](const auto& p) { return std::string(p.param.name); });

// Elements run together in deep noise: "dots" of 36 ticks between gaps of 10. The reference
// takes the estimate; with the aids' check it is refused, and honest timing still passes.
TEST_F(DecoderTest, TheAidsRefuseADotOfMoreThanThreeElementGaps) {
  const MorseTiming joined{36, 80, 10, 40, 105};
  decoder.setGapCheckedEstimates(false);
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", joined).gap(200));
  EXPECT_EQ(decoder.dashThreshold(), 58);  // min(72, 116 / 2)

  decoder.setAutoSpeed(false);
  decoder.setManualSpeed(15);
  decoder.setAutoSpeed(true);
  decoder.setGapCheckedEstimates(true);
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", joined).gap(200));
  EXPECT_EQ(decoder.dashThreshold(), 41);
  EXPECT_EQ(speedLabel.text(), "100/Min");
  const MorseTiming threeGaps{30, 80, 10, 40, 105};  // a dot of exactly three gaps
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", threeGaps).gap(200));
  EXPECT_EQ(decoder.dashThreshold(), 55);  // min(60, 110 / 2)
}

TEST_F(DecoderTest, NoEstimateWhileTheSpeedIsSetByHand) {
  decoder.setManualSpeed(10);
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", kFast).gap(60));
  EXPECT_EQ(decoder.dashThreshold(), Decoder::manualThreshold(10));
  EXPECT_EQ(speedLabel.text(), "75/Min");
  EXPECT_EQ(slider.position(), 10);
}

TEST_F(DecoderTest, ManualSpeedSetsThresholdsAndClearsAuto) {
  struct Case {
    int step, threshold;
    const char* label;
  } cases[] = {{0, 167, "25/Min"}, {31, 23, "180/Min"}, {15, 41, "100/Min"}, {99, 23, "180/Min"}};
  for (const auto& c : cases) {
    autoBox.setChecked(true);
    decoder.setAutoSpeed(true);
    decoder.setManualSpeed(c.step);
    EXPECT_EQ(decoder.dashThreshold(), c.threshold) << c.step;
    EXPECT_EQ(decoder.letterThreshold(), c.threshold) << c.step;
    EXPECT_EQ(speedLabel.text(), c.label) << c.step;
    EXPECT_FALSE(decoder.autoSpeed());
    EXPECT_FALSE(autoBox.checked());
  }
}

TEST_F(DecoderTest, AutoBoxTakesOrGivesBackTheSpeed) {
  slider.setPosition(0);
  decoder.setAutoSpeed(false);  // unticking uses the slider's step
  EXPECT_EQ(decoder.dashThreshold(), 167);
  EXPECT_EQ(decoder.receiveStep(), 0);
  EXPECT_EQ(speedLabel.text(), "25/Min");
  // Tones heard while the speed was set by hand do not join the next estimate.
  feed(LevelStream().gap(100).morse("-----", {15, 100, 15, 45, 105}));
  decoder.setAutoSpeed(true);  // ticking keeps the thresholds until an estimate
  EXPECT_TRUE(autoBox.checked());
  EXPECT_EQ(decoder.dashThreshold(), 167);
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", kFast).gap(60));
  EXPECT_EQ(decoder.dashThreshold(), 30);
}

TEST_F(DecoderTest, ReMeasureHoldsTheTextUntilTheNextEstimate) {
  decoder.requestRemeasure();
  EXPECT_TRUE(decoder.holdingForRemeasure());
  // Five and a half A's: the letter gaps of 45 exceed the letter threshold 41, yet the hold
  // keeps everything.
  LevelStream start;
  start.gap(100).morse(".- .- .- .- .- .", kFast).gap(15);
  feed(start);
  EXPECT_EQ(shown(), "");
  // The twelfth tone completes the estimate; the next long gap decodes what was held, cut at
  // the gaps that reach the new letter threshold.
  feed(LevelStream().mark(45).gap(60));
  EXPECT_FALSE(decoder.holdingForRemeasure());
  EXPECT_EQ(decoder.letterThreshold(), 30);
  EXPECT_EQ(written(), (std::vector<std::string>{"A", "A", "A", "A", "A", "A"}));
}

// Thirty elements without a letter gap can never end by themselves; they are decoded at
// once, as a long run split wherever the table has an entry.
TEST_F(DecoderTest, ThirtyElementsInOneRunAreDecodedWhole) {
  LevelStream stream;
  for (int i = 0; i < 30; ++i) stream.mark(20).gap(10);
  feed(stream);
  EXPECT_EQ(written(), (std::vector<std::string>{"HH", "HH", "HH", "S"}));
  // The decoder goes on with a fresh character.
  feed(LevelStream().gap(40).mark(60).gap(50));
  EXPECT_EQ(shown(),
            "HHHHHHS"
            "T");
}

// In a re-measure hold that no estimate ends (all dots give none), thirty held elements
// force a finish: the letters before the last letter gap are written and the letter still
// arriving stays held whole, to be written with the next finish.
TEST_F(DecoderTest, ForcedFinishKeepsTheLetterInProgress) {
  decoder.requestRemeasure();
  const MorseTiming slow{20, 60, 20, 60, 140};
  feed(LevelStream().morse("... ... ... ... ... ... ... ... ... -.-", slow).gap(1));
  EXPECT_EQ(shown(), "SSSSSSSSS");
  inserts.clear();
  feed(LevelStream().gap(59).morse("... ... ... ... ... ... ... ... ...", slow).gap(1));
  EXPECT_EQ(written(), (std::vector<std::string>{"K", "S", "S", "S", "S", "S", "S", "S", "S"}));
  EXPECT_TRUE(decoder.holdingForRemeasure());
}

// A re-measure hold waits for an estimate, and there is none while the speed is set by hand:
// taking the speed by hand ends the hold, and F5 then holds nothing.
TEST_F(DecoderTest, ReMeasureNeverOutlivesManualSpeed) {
  decoder.requestRemeasure();
  feed(LevelStream().morse("... ...").gap(60));
  EXPECT_EQ(shown(), "");
  decoder.setManualSpeed(15);
  EXPECT_FALSE(decoder.holdingForRemeasure());
  feed(LevelStream().gap(1));
  EXPECT_EQ(written(), (std::vector<std::string>{"S", "S"}));

  decoder.requestRemeasure();
  EXPECT_FALSE(decoder.holdingForRemeasure());
  feed(LevelStream().gap(10).morse("-.- -.-").gap(60));
  EXPECT_EQ(shown(), "SSKK");
}

// The end of a transmission restarts the speed samples: tones heard before it (here at a
// dash of 100) would otherwise make up the first estimate with the new sender's.
TEST_F(DecoderTest, RestartedSpeedSamplesLeaveEarlierTonesOut) {
  feed(LevelStream().gap(100).morse("-----", {15, 100, 15, 45, 105}).gap(200));
  decoder.restartSpeedSamples();
  EXPECT_FALSE(decoder.holdingForRemeasure());
  feed(LevelStream().gap(100).morse(".- .- .- .- .- .-", kFast).gap(60));
  EXPECT_EQ(decoder.dashThreshold(), 30);
  EXPECT_EQ(decoder.letterThreshold(), 30);
  EXPECT_EQ(shown(), "0  AAAAAA");
}

TEST_F(DecoderTest, ResetAfterSendDropsTheMarkInProgress) {
  feed(LevelStream().mark(20));
  decoder.resetAfterSend();
  feed(LevelStream().gap(60));
  EXPECT_EQ(shown(), "");
  // Decoding goes on normally afterwards.
  feed(LevelStream().mark(60).gap(50));
  EXPECT_EQ(shown(), "T");
}

TEST_F(DecoderTest, DisplayClickRestartsTheWordSpaceCount) {
  feed(LevelStream().mark(20).gap(100));
  decoder.resetAfterDisplayClick();
  feed(LevelStream().gap(100));
  EXPECT_EQ(shown(), "E");  // without the click the space would have come 3 ticks in
  feed(LevelStream().gap(3));
  EXPECT_EQ(shown(), "E ");
  // It also lets a silence that has had its three spaces write more.
  feed(LevelStream().gap(1000));
  EXPECT_EQ(shown(), "E   ");
  decoder.resetAfterDisplayClick();
  feed(LevelStream().gap(103));
  EXPECT_EQ(shown(), "E    ");
}

TEST_F(DecoderTest, ReceivedAfterEchoStartsAReceiveLine) {
  pane.setCaret(-1);
  pane.insert("\r\nTX> TEST");
  shared.echoMode = kEchoTransmit;
  feed(LevelStream().mark(60).gap(50));
  EXPECT_EQ(pane.text(), "RX> \rTX> TEST\rRX> T");
}

TEST_F(DecoderTest, LongCarrierAndSilenceSaturate) {
  // A stuck carrier far past every counter limit is one dash; an endless silence at most
  // three spaces.
  feed(LevelStream().gap(9000).mark(12000).gap(9000));
  EXPECT_EQ(shown(), "   T   ");
  // Just past the limit the count starts again from 1000, not from nothing: still a dash.
  inserts.clear();
  feed(LevelStream().mark(5001).gap(50));
  EXPECT_EQ(written(), std::vector<std::string>{"T"});
}

TEST(SpeedScale, StepsUnitsAndLabels) {
  struct Case {
    int step, cpm;
    double unitMs;
    const char* text;
  } cases[] = {{0, 25, 240.0, "25/Min"},
               {15, 100, 60.0, "100/Min"},
               {31, 180, 6000.0 / 180, "180/Min"},
               {-4, 25, 240.0, "25/Min"},
               {40, 180, 6000.0 / 180, "180/Min"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SpeedScale::charsPerMinute(c.step), c.cpm) << c.step;
    EXPECT_DOUBLE_EQ(SpeedScale::unitMs(c.step), c.unitMs) << c.step;
    EXPECT_EQ(SpeedScale::speedText(SpeedScale::charsPerMinute(c.step)), c.text) << c.step;
  }
}

TEST(SpeedScale, TransmitSpeedLabel) {
  for (int step = 0; step < SpeedScale::kSteps; ++step) {
    EXPECT_EQ(transmitSpeed(step, ElementWeights{}), SpeedScale::charsPerMinute(step)) << step;
  }
  // Step 15, unit 60 ms: heavier dashes slow the word, a word space no longer than a letter
  // space drops out of it.
  EXPECT_EQ(transmitSpeed(15, ElementWeights{1, 4, 3, 7}), 93);     // 300000 / 3240
  EXPECT_EQ(transmitSpeed(15, ElementWeights{1, 3, 3, 3}), 116);    // 300000 / 2580
  EXPECT_EQ(transmitSpeed(15, ElementWeights{0.5, 3, 3, 7}), 111);  // 300000 / 2700
}

}  // namespace
}  // namespace sparkwheel

/*
 * Checks how the transmit text changes the pane, the speed slider and the shared send position
 * while the engine is stopped. queueForSending expands placeholders, capitalises and appends to
 * the pane, whereas the rig's type() puts raw text there. processSendTags then acts on the tags
 * standing at the send position and moves the position past them. Position 4 is the first place
 * after the "TX> " prefix, and several expected values count from it.
 */
#include "transmit/transmit_text.h"

#include <gtest/gtest.h>

#include "transmit/keying_fixture.h"

namespace sparkwheel {
namespace {

using testing::KeyingRig;

// A rig whose engine never runs: the text operations alone.
struct TextRig : KeyingRig {
  // The engine is stopped before any text is typed, so it cannot send characters and move the send
  // position behind the test's back.
  TextRig() {
    start();
    engine->stop();
  }
  // Puts text after the send position and lets the tags be consumed as the engine would.
  bool consume(std::string_view s) {
    type(s);
    bool consumed = false;
    // The lambda writes to a local by reference, so the call has to finish before this function
    // returns.
    ui.invokeSync([&] { consumed = text->processSendTags(); });
    return consumed;
  }
};

TEST(ExpandPlaceholders, RepeatedOwnCallInCapitalsWithoutOuterSpaces) {
  TextRig rig;
  rig.text->setOwnData({"ja1zzz", "taro", "tokyo", "qrp", OptionString("NMNNN1123NN5001218NNNN")});
  rig.text->queueForSending("  CQ <MyCall> <MyCall> K  ");
  EXPECT_EQ(rig.transmitPane.text(), "TX> CQ JA1ZZZ JA1ZZZ K");
}

struct ExpandCase {
  const char* name;
  const char* hisCall;
  const char* input;
  const char* expected;
};

class ExpandPlaceholderTable : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandPlaceholderTable, ReplacesInTableOrder) {
  TextRig rig;
  // The fields are call, name, QTH, others and option string, which is why AllFields expects Tokyo
  // for <MyQTH> and QRP 5W for <Others>.
  rig.text->setOwnData(
      {"JA1ZZZ", "Taro", "Tokyo", "QRP 5W", OptionString("NMNNN1123NN5001218NNNN")});
  rig.hisCall.setText(GetParam().hisCall);
  rig.hisName.setText("Ken");
  rig.hisQth.setText("Osaka");
  rig.hisRst.setText("599");
  rig.myRst.setText("579");
  rig.greeting.setText("GE");
  // Called directly, expansion keeps the case of each value, so Ken stays Ken. The capitals in the
  // previous test come from queueForSending.
  EXPECT_EQ(rig.text->expandPlaceholders(GetParam().input), GetParam().expected);
}

// The last argument names each case after its name field, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandPlaceholderTable,
    ::testing::Values(
        ExpandCase{"AllFields", "JA3AAA",
                   "<HisCall> <HisName> <HisQTH> <HisRST> <MyRST> <MyQTH> <Others> <MyCall> "
                   "<MyName> <Greeting>",
                   "JA3AAA Ken Osaka 599 579 Tokyo QRP 5W JA1ZZZ Taro GE"},
        // A later row scans what an earlier row inserted.
        ExpandCase{"LaterRowScansEarlierValue", "<MyCall>", "DE <HisCall>", "DE JA1ZZZ"},
        // A value is never scanned by its own row again: no endless expansion.
        ExpandCase{"OwnRowNotRescanned", "<HisCall>", "<HisCall> <HisCall>", "<HisCall> <HisCall>"},
        ExpandCase{"OtherCaseUntouched", "JA3AAA", "<hiscall> <MYCALL>", "<hiscall> <MYCALL>"},
        ExpandCase{"Empty", "JA3AAA", "", ""},
        ExpandCase{"OnlySpacesAfterExpansion", "", "  <HisCall>  ", ""}),
    [](const auto& param) { return std::string(param.param.name); });

struct GreetingCase {
  const char* options;
  int hour, minute;
  const char* expected;
};

class GreetingByHour : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(GreetingByHour, AutoFollowsTheOptionHours) {
  TextRig rig;
  rig.text->setOwnData({"", "", "", "", OptionString(GetParam().options)});
  rig.greeting.setText("AUTO");
  platform::CalendarTime t;
  t.hour = GetParam().hour;
  t.minute = GetParam().minute;
  rig.clock.setLocalTime(t);
  EXPECT_EQ(rig.text->expandPlaceholders("<Greeting>"), GetParam().expected);
}

// The digits 001218 are the hours 0, 12 and 18 at which GM, GA and GE begin.
constexpr const char* kDefaultHours = "NMNNN1123NN5001218NNNN";
// Here the first hour is 4, so the time before it still belongs to the evening: 3:00 gives GE and
// 4:00 gives GM.
constexpr const char* kHours4_12_18 = "NMNNN1123NN5041218NNNN";

// Each start hour already belongs to its new greeting: 11:59 is GM and 12:00 is GA.
INSTANTIATE_TEST_SUITE_P(
    Hours, GreetingByHour,
    ::testing::Values(
        GreetingCase{kDefaultHours, 11, 59, "GM"}, GreetingCase{kDefaultHours, 12, 0, "GA"},
        GreetingCase{kDefaultHours, 17, 59, "GA"}, GreetingCase{kDefaultHours, 18, 0, "GE"},
        GreetingCase{kDefaultHours, 0, 0, "GM"}, GreetingCase{kHours4_12_18, 3, 0, "GE"},
        GreetingCase{kHours4_12_18, 4, 0, "GM"},
        // A damaged option string falls back to the default hours.
        GreetingCase{"NMN", 13, 0, "GA"}));

TEST(ExpandPlaceholders, AGreetingOtherThanAutoIsInsertedUnchanged) {
  TextRig rig;
  rig.greeting.setText("GA");
  EXPECT_EQ(rig.text->expandPlaceholders("<Greeting> OM"), "GA OM");
}

struct SpeedTagCase {
  const char* name;
  int slider;
  const char* tags;
  int expected;
};

class SpeedTags : public ::testing::TestWithParam<SpeedTagCase> {};

TEST_P(SpeedTags, MoveTheSliderWithinItsRangeAndAreConsumed) {
  TextRig rig;
  rig.txSlider.setPosition(GetParam().slider);
  // The slider was placed directly, so the transmit text takes up its position before a tag counts
  // from it.
  rig.text->transmitSpeedUpdate();
  // One call takes a whole run of adjacent tags, as the row with three of them needs.
  EXPECT_TRUE(rig.consume(GetParam().tags));
  EXPECT_EQ(rig.txSlider.position(), GetParam().expected);
  EXPECT_EQ(rig.state.txSpeedStep.load(), GetParam().expected);
  // The label runs from 25/Min at step 0 to 180/Min at step 31.
  EXPECT_EQ(rig.txLabel.text(), std::to_string(25 + 5 * GetParam().expected) + "/Min");
  EXPECT_EQ(rig.state.sendPosition.load(), rig.transmitPane.length());
}

// 30 + 3 is held at 31, and 1 - 2 at 0. In the third row the first tag saves 15 and the second
// must not replace it with 16, or <ORIGINAL> would return to the wrong speed.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedTags,
                         ::testing::Values(SpeedTagCase{"UpClampsAt31", 30, "<+3 UP>", 31},
                                           SpeedTagCase{"DownClampsAt0", 1, "<-2 DOWN>", 0},
                                           SpeedTagCase{"OriginalRestoresTheFirstSaved", 15,
                                                        "<+1 UP><+1 UP><ORIGINAL>", 15},
                                           SpeedTagCase{"DownThenUp", 10, "<-3 DOWN><+2 UP>", 9}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SpeedTags, OriginalWithoutAnEarlierTagChangesNothingAndIsNotSent) {
  TextRig rig;
  rig.txSlider.setPosition(20);
  rig.text->transmitSpeedUpdate();
  EXPECT_TRUE(rig.consume("<ORIGINAL>"));
  EXPECT_EQ(rig.txSlider.position(), 20);
  // The prefix's 4 plus the tag's 10 characters: the tag is passed over even though there is no
  // speed to restore.
  EXPECT_EQ(rig.state.sendPosition.load(), 14);
}

TEST(SpeedTags, AManualChangeForgetsTheSavedSpeed) {
  TextRig rig;
  rig.consume("<+2 UP>");
  rig.text->forgetSavedSpeed();
  rig.consume("<ORIGINAL>");
  // The slider starts at 15 and the first tag makes it 17. With the saved 15 forgotten, <ORIGINAL>
  // has nothing to go back to.
  EXPECT_EQ(rig.txSlider.position(), 17);
}

// The tags' calls, recorded: the station's own wiring of them is the station's test.
TEST(SendTags, ReachTheirPartsAndAreRecognisedAsTheLastCharacters) {
  testing::EngineRig rig;
  rig.start();
  rig.engine->stop();
  rig.hisCall.setText("JA1ABC");
  const auto consume = [&](std::string_view s) {
    rig.type(s);
    rig.ui.invokeSync([&] { rig.text->processSendTags(); });
  };
  consume("<VK_F1><VK_F5>");
  EXPECT_EQ(rig.hisCall.text(), "");
  consume("<CALLGET>");  // exactly nine characters left
  consume("<VK_F6>");    // exactly seven
  consume("<VK_F7>");
  // F1 is absent because its effect is the emptied call checked above, not a call recorded by the
  // wiring.
  EXPECT_EQ(rig.wiring.tags, (std::vector<std::string>{"F5", "CALLGET", "F6", "F7"}));
  EXPECT_EQ(rig.state.sendPosition.load(), rig.transmitPane.length());
}

TEST(SendTags, OnlyAtTheSendPositionAndOnlyInCapitals) {
  TextRig rig;
  // The E has not been sent yet, so the tag behind it has to wait and the position stays at 4.
  EXPECT_FALSE(rig.consume("E<+1 UP>"));
  EXPECT_EQ(rig.state.sendPosition.load(), 4);
  // Without this the E would still stand at the send position, and the lower-case tag would be
  // refused for that reason alone.
  rig.text->clearTransmitPane();
  EXPECT_FALSE(rig.consume("<+1 up>"));
  EXPECT_FALSE(rig.consume("<VK_F9>"));
  EXPECT_EQ(rig.state.sendPosition.load(), 4);
  EXPECT_EQ(rig.txSlider.position(), 15);
}

TEST(QueueForSending, AppendsWithoutSeparatorAndEndsARunningAutoCq) {
  TextRig rig;
  rig.text->queueForSending("cq cq");
  rig.text->queueForSending("de jа1");  // a Cyrillic "а" is passed through, not upper-cased
  EXPECT_EQ(rig.transmitPane.text(), "TX> CQ CQDE Jа1");
  // These lines imitate an auto CQ under way: its control disabled, its flag set and the position
  // partly through the text.
  rig.autoCq.setEnabled(false);
  rig.text->setAutoCqActive(true);
  rig.state.sendPosition = 8;
  rig.text->queueForSending("test");
  // The old text is dropped instead of being appended to, so the position has to fall from 8 back
  // to 4.
  EXPECT_EQ(rig.transmitPane.text(), "TX> TEST");
  EXPECT_EQ(rig.state.sendPosition.load(), 4);
  EXPECT_TRUE(rig.autoCq.enabled());
  EXPECT_FALSE(rig.text->autoCqActive());
}

TEST(TxClear, LeavesThePrefixAndListensAgain) {
  TextRig rig;
  rig.type("CQ TEST");
  rig.state.sendPosition = 7;
  rig.receive.receiveEnabled = false;
  // A restart already pending would let the last check pass even if txClear did nothing.
  ASSERT_FALSE(rig.station->decoder().speedSamplesRestartPending());
  rig.text->txClear();
  EXPECT_EQ(rig.transmitPane.text(), "TX> ");
  EXPECT_EQ(rig.state.sendPosition.load(), 4);
  EXPECT_TRUE(rig.receive.receiveEnabled.load());
  EXPECT_TRUE(rig.station->decoder().speedSamplesRestartPending());
}

}  // namespace
}  // namespace sparkwheel

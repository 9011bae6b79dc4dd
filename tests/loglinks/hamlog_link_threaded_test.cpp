// Whole contacts through the real bus against hamlog-sim running as its own process. The
// stand-in prints each command before it answers, so once a link call returns, every command
// it sent is in the stand-in's output, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "loglinks/support/console_fixture.h"
#include "loglinks/support/stand_in.h"

namespace sparkwheel::testing {
namespace {

using Lines = std::vector<std::string>;

// A probe reads the call field (101), writes the mark ****, reads the field again to see whether
// the mark is there, then writes back what the first read gave. Here that was empty, so the last
// line is a bare 1; with JA1ABC in the field it would be "1 JA1ABC".
const Lines kProbeOfEmptyCall = {"101", "1 ****", "101", "1"};

Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The pane's text after its "RX> " prompt.
std::string paneTail(const ConsoleFixture& f) {
  // The prompt is four characters long. A shorter pane text would make substr throw instead of
  // giving an empty string.
  return f.receivePane.text().substr(4);
}

class HamLogContact : public ::testing::TestWithParam<bool> {};

TEST_P(HamLogContact, TwoHandOffsThenSaveSendTheExactCommandsAndLogTheEntry) {
  const bool utc = GetParam();
  ConsoleFixture f('H', 'C');
  const std::string log = f.dir.path + "/log.adi";
  std::vector<std::string> args = {"--log", log};
  if (utc) args.push_back("--utc");
  StandIn sim("hamlog-sim", args, f.dir.path);
  ASSERT_TRUE(sim.ready());

  f.hisCall.setText("JA1ABC");
  f.hisName.setText("Taro");
  // The letters in this number stand for digits: O becomes 0, N becomes 9 and T becomes 0, so
  // 1ONT5 goes out as "8 10905". The reports get the same treatment for N, which turns 5NN FB into
  // 599 FB.
  f.hisQth.setText("1ONT5");
  f.reportSent.setText("5NN");
  f.reportReceived.setText("5NN FB");
  const Lines fields = {"7 CW", "11 Taro", "8 10905", "4 599", "5 599 FB"};

  f.hamlog->sendQsoToLog();
  // The call goes out last, after the region. The order matters to a failure: whatever stops the
  // hand-off earlier leaves HamLog without the call.
  EXPECT_EQ(sim.takeLines(), concat({kProbeOfEmptyCall, {"16"}, fields, {"26", "196609 JA1ABC"}}));
  EXPECT_TRUE(f.hamlog->qsoSent());
  EXPECT_TRUE(f.save.enabled());
  EXPECT_EQ(f.focusToTransmit(), 1);
  EXPECT_EQ(f.hamlog->lastLoggedCall(), "JA1ABC");

  f.hamlog->sendQsoToLog();  // the end of the contact: stamps date and time, no new entry
  // The two stamps are the same moment on clocks nine hours apart, 12:05 UTC and 21:05 in Japan,
  // so the date is the same in both.
  const Lines stamp = utc ? Lines{"2 26/12/22", "3 12:05U"} : Lines{"2 26/12/22", "3 21:05J"};
  // The call now equals the last logged one, so no 16 is sent. After the region comes 103, the
  // status request whose reply decides between the U and the J stamp. The probe puts back JA1ABC
  // this time, because the first hand-off left it in the field.
  EXPECT_EQ(sim.takeLines(),
            concat({{"101", "1 ****", "101", "1 JA1ABC"}, fields, {"26", "103"}, stamp}));
  EXPECT_EQ(f.hamlog->hamlogUtc(), utc ? 1 : 0);

  f.hamlog->saveQsoInLog();
  EXPECT_EQ(sim.takeLines(),
            (Lines{"101", "1 ****", "101", "1 JA1ABC", "524306", "saved JA1ABC (1 in the log)"}));
  EXPECT_EQ(f.hisCall.text(), "");
  EXPECT_EQ(f.hisName.text(), "");
  EXPECT_EQ(f.hisQth.text(), "");
  EXPECT_EQ(f.reportSent.text(), "5NN");  // the report boxes stay
  EXPECT_FALSE(f.save.enabled());
  EXPECT_FALSE(f.hamlog->qsoSent());
  EXPECT_EQ(f.hamlog->lastLoggedCall(), "");
  EXPECT_EQ(f.focusRule(), 1);
  EXPECT_TRUE(f.boxTexts().empty());

  std::ifstream adif(log);
  std::stringstream text;
  text << adif.rdbuf();
  // The number in each tag is the length of its value: 599 FB counts 6 with the space. The log
  // holds the stamp reshaped, 26/12/22 as 20261222 and 12:05U as 1205.
  EXPECT_NE(text.str().find("<CALL:6>JA1ABC <QSO_DATE:8>20261222 <TIME_ON:4>" +
                            std::string(utc ? "1205" : "2105") +
                            " <RST_SENT:3>599 <RST_RCVD:6>599 FB <MODE:2>CW <NAME:4>Taro "
                            "<QTH:5>10905 <EOR>"),
            std::string::npos)
      << text.str();
}

INSTANTIATE_TEST_SUITE_P(LocalAndUtc, HamLogContact, ::testing::Bool());

TEST(HamLogLink, ModeQthAndReportsFollowTheirRules) {
  // The rows show which command a value takes. A QTH like 12345/b goes to 8 without its slash and
  // in capitals, while other text goes to 12 unchanged. Mode N sends no mode line, and an empty
  // report sends nothing.
  const struct {
    char mode;
    const char* qth;
    const char* sent;
    const char* received;
    Lines expected;  // between the new entry and the region
  } cases[] = {
      {'A', "12345/b", "599 5NN", "", {"7 A1A", "8 12345B", "4 599"}},
      {'N', "TOKYO", "", "5NN", {"12 TOKYO", "5 599"}},
      {'C', "Kyoto-shi", "５９９", "", {"7 CW", "12 Kyoto-shi"}},  // a wide report: skipped
      {'C', "東京都港区", "", "", {"7 CW", "12 東京都港区"}},
  };
  for (const auto& c : cases) {
    ConsoleFixture f('H', c.mode);
    StandIn sim("hamlog-sim", {}, f.dir.path);
    ASSERT_TRUE(sim.ready());
    f.hisCall.setText("K1ABC");
    f.hisQth.setText(c.qth);
    f.reportSent.setText(c.sent);
    f.reportReceived.setText(c.received);
    f.hamlog->sendQsoToLog();
    EXPECT_EQ(sim.takeLines(),
              concat({kProbeOfEmptyCall, {"16"}, c.expected, {"25", "196609 K1ABC"}}))
        << c.qth;
    // The wide sent report in mode C is dropped without a box. A wide received report in mode N,
    // tested further down, stops the hand-off instead.
    EXPECT_TRUE(f.boxTexts().empty());
  }
}

TEST(HamLogLink, ProbeRestoresTheCallAndReadRequestsAreFilledByTheReentrantReply) {
  ConsoleFixture f;
  StandIn sim("hamlog-sim", {"--call", "JH1XYZ"}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  EXPECT_TRUE(f.hamlog->probeHamLog());
  EXPECT_TRUE(f.hamlog->hamlogFound());
  EXPECT_EQ(sim.takeLines(), (Lines{"101", "1 ****", "101", "1 JH1XYZ"}));
  // The buffer still holds the mark, since the second read was the last one answered and the write
  // that restores the call brings no reply.
  EXPECT_EQ(f.hamlog->replyBuffer(), "****");

  // A read code is the write code plus 100: 1 and 101 for the call, 11 and 111 for the name, 12
  // and 112 for the QTH. The reply arrives while the request is still being sent, so the test
  // needs no pump.
  f.hamlog->requestHamLogField(101);
  EXPECT_EQ(f.hisCall.text(), "JH1XYZ");  // filled before the request returned

  // A name with Japanese text goes out as CP932 and comes back intact.
  f.hisCall.setText("JH1XYZ");
  f.hisName.setText("山田太郎");
  f.hamlog->sendQsoToLog();
  sim.takeLines();
  f.hisName.setText("");
  f.hamlog->requestHamLogField(111);
  EXPECT_EQ(f.hisName.text(), "山田太郎");
  f.hisQth.setText("");
  f.hamlog->requestHamLogField(112);  // HamLog's QTH is empty: the field becomes empty too
  EXPECT_EQ(f.hisQth.text(), "");
  EXPECT_EQ(sim.takeLines(), (Lines{"111", "112"}));
  EXPECT_TRUE(f.unhandled().empty());

  // A copy-data message nobody asked for is left to default processing.
  EXPECT_FALSE(f.hamlog->onDataCopy({101, {'X', 0}}));
}

TEST(HamLogLink, AProbeThatCannotReadItsMarkBackFails) {
  // The first row fails because the write is ignored and the second read gives JA1ZZZ instead of
  // the mark. In the second row the old call cannot be written back as ASCII, so the mark stays in
  // HamLog.
  const struct {
    const char* why;
    std::vector<std::string> args;
    const char* callFieldAfter;
  } cases[] = {
      {"call field not written", {"--read-only-call", "--call", "JA1ZZZ"}, "JA1ZZZ"},
      {"call field not ASCII", {"--call", "山田"}, "****"},  // the restore is not possible
  };
  for (const auto& c : cases) {
    ConsoleFixture f;
    StandIn sim("hamlog-sim", c.args, f.dir.path);
    ASSERT_TRUE(sim.ready());
    EXPECT_FALSE(f.hamlog->probeHamLog()) << c.why;
    EXPECT_FALSE(f.hamlog->hamlogFound());
    // Reading the field directly shows what the probe left behind. The request works although the
    // link has just marked HamLog as not found.
    f.hamlog->requestHamLogField(101);
    EXPECT_EQ(f.hisCall.text(), c.callFieldAfter) << c.why;
  }
}

TEST(HamLogLink, FailuresOfAHandOffAreToldInThePaneOrABoxByWhoStartedIt) {
  ConsoleFixture f;
  StandIn sim("hamlog-sim", {"--read-only-call"}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  f.hisCall.setText("JA1ABC");
  // Switched off beforehand so that the check after the failure proves the link turned reception
  // on again.
  f.receive.receiveEnabled = false;

  f.hamlog->sendQsoToLog();  // the QSO button
  EXPECT_EQ(f.boxTexts(), Lines{"Can't send data to HamLog."});
  EXPECT_TRUE(f.receive.receiveEnabled);
  EXPECT_TRUE(f.speedSamplesRestarted());

  f.hamlog->setQsoFromKeyboard();  // F6
  f.hamlog->sendQsoToLog();
  EXPECT_EQ(paneTail(f), "\rCan't send data to HamLog\r");
  // Index 6 lies inside the message: the prompt fills 0 to 3, the carriage return is 4 and the C
  // is 5.
  EXPECT_EQ(f.receivePane.formatAt(6), (platform::TextFormat{{255, 50, 50}, true}));
  EXPECT_EQ(f.receive.echoMode.load(), kEchoUnsendable);
  EXPECT_EQ(f.messageBox.beeps(), 1);
  EXPECT_FALSE(f.hamlog->qsoFromKeyboard());
  EXPECT_EQ(f.boxTexts().size(), 1u);
  EXPECT_FALSE(f.save.enabled());
  EXPECT_FALSE(f.hamlog->qsoSent());

  // Clear with a probe that fails keeps the fields and sends no new entry.
  f.hamlog->clearQso();
  // The box texts differ by a full stop: the QSO button's ends with one, this one does not.
  EXPECT_EQ(f.boxTexts().back(), "Can't send data to HamLog");
  EXPECT_EQ(f.hisCall.text(), "JA1ABC");
  for (const auto& line : sim.takeLines()) EXPECT_NE(line, "16");
}

TEST(HamLogLink, WithoutHamLogNothingIsSentAndEachFailureHasItsText) {
  const struct {
    const char* what;
    void (*act)(HamLogLink&);
    const char* pane;  // "" when a box is shown instead
    const char* box;
  } cases[] = {
      {"QSO button", [](HamLogLink& l) { l.sendQsoToLog(); }, "", "Pls start HamLog"},
      {"F6",
       [](HamLogLink& l) {
         l.setQsoFromKeyboard();
         l.sendQsoToLog();
       },
       "\rHamLog not found\r", ""},
      {"SAVE button", [](HamLogLink& l) { l.saveQsoInLog(); }, "", "Pls start HamLog"},
      {"<VK_F7>",
       [](HamLogLink& l) {
         l.setSaveFromMacro();
         l.saveQsoInLog();
       },
       "\rPls start HamLog!!\r", ""},
  };
  for (const auto& c : cases) {
    ConsoleFixture f;
    f.receive.receiveEnabled = false;
    c.act(*f.hamlog);
    EXPECT_EQ(paneTail(f), c.pane) << c.what;
    // An empty string in the table means that no box may appear. Lines{c.box} would instead expect
    // one box with an empty text.
    EXPECT_EQ(f.boxTexts(), std::string(c.box).empty() ? Lines{} : Lines{c.box}) << c.what;
    EXPECT_TRUE(f.receive.receiveEnabled) << c.what;
    EXPECT_TRUE(f.speedSamplesRestarted()) << c.what;
    EXPECT_FALSE(f.hamlog->qsoSent());
  }
  ConsoleFixture f;
  f.hisCall.setText("JA1ABC");
  // Compare Clear with a running HamLog whose probe fails, which keeps the fields and shows a box.
  f.hamlog->clearQso();  // HamLog not running: the fields are emptied, nothing else
  EXPECT_EQ(f.hisCall.text(), "");
  EXPECT_TRUE(f.boxTexts().empty());
  EXPECT_FALSE(f.hamlog->sendPtt(true));
}

TEST(HamLogLink, AKeyboardFlagSurvivesSuccessAndTakesTheNextFailure) {
  ConsoleFixture f;
  f.hisCall.setText("JA1ABC");
  {
    StandIn sim("hamlog-sim", {}, f.dir.path);
    ASSERT_TRUE(sim.ready());
    f.hamlog->setQsoFromKeyboard();
    f.hamlog->sendQsoToLog();
    EXPECT_TRUE(f.hamlog->qsoSent());
    // Success leaves the flag set; a failure uses it up. That is why the first failure below goes
    // to the pane and the second to a box.
    EXPECT_TRUE(f.hamlog->qsoFromKeyboard());
  }                          // HamLog closes
  f.hamlog->sendQsoToLog();  // the button, but the flag is still set
  EXPECT_EQ(paneTail(f), "\rHamLog not found\r");
  EXPECT_TRUE(f.boxTexts().empty());
  f.hamlog->sendQsoToLog();
  EXPECT_EQ(f.boxTexts(), Lines{"Pls start HamLog"});
}

TEST(HamLogLink, NonAsciiReportOrCallStopsTheHandOffWithABox) {
  {
    ConsoleFixture f('H', 'N');
    StandIn sim("hamlog-sim", {}, f.dir.path);
    ASSERT_TRUE(sim.ready());
    f.hisCall.setText("JA1ABC");
    f.reportReceived.setText("５９９");
    f.hamlog->sendQsoToLog();
    // The received report is refused after 16 has gone out, so HamLog already has a new entry when
    // the hand-off stops, but gets neither region nor call.
    EXPECT_EQ(sim.takeLines(), concat({kProbeOfEmptyCall, {"16"}}));
    EXPECT_EQ(f.boxTexts(), Lines{"English Only!!"});
    EXPECT_FALSE(f.save.enabled());
    EXPECT_EQ(f.hamlog->lastLoggedCall(), "");
  }
  {
    ConsoleFixture f('H', 'N');
    StandIn sim("hamlog-sim", {}, f.dir.path);
    ASSERT_TRUE(sim.ready());
    f.hisCall.setText("JAÄBC");
    f.hamlog->sendQsoToLog();
    // Here the region has been sent as well, because the call is checked only when its turn comes
    // at the end.
    EXPECT_EQ(sim.takeLines(), concat({kProbeOfEmptyCall, {"16", "26"}}));
    EXPECT_EQ(f.boxTexts(), Lines{"English only"});
    EXPECT_EQ(f.hamlog->lastLoggedCall(), "JAÄBC");  // recorded even so
    EXPECT_FALSE(f.save.enabled());
  }
}

TEST(HamLogLink, SaveIsRefusedBeforeAHandOffAndWhenTheProbeFails) {
  ConsoleFixture f;
  {
    StandIn sim("hamlog-sim", {}, f.dir.path);
    ASSERT_TRUE(sim.ready());
    // Enabled by hand, since no hand-off has done it. The save is still refused, because qsoSent
    // is false, and the refusal disables the button again.
    f.save.setEnabled(true);
    f.hamlog->saveQsoInLog();  // right after start-up, with the button
    ASSERT_EQ(f.messageBox.shown().size(), 1u);
    EXPECT_EQ(f.messageBox.shown()[0].text,
              "Can't send data to HamLog\r\nPls push QSO button previously");
    EXPECT_EQ(f.messageBox.shown()[0].icon, platform::MessageIcon::Warning);
    EXPECT_FALSE(f.save.enabled());
    f.hamlog->setSaveFromMacro();
    f.hamlog->saveQsoInLog();
    EXPECT_EQ(paneTail(f), "\rCan't send data to HamLog!!\r");
    // Neither attempt got as far as a probe, so HamLog saw no traffic at all.
    EXPECT_EQ(sim.takeLines(), Lines{});

    f.hisCall.setText("JA1ABC");
    f.hamlog->sendQsoToLog();
    ASSERT_TRUE(f.hamlog->qsoSent());
  }
  StandIn stubborn("hamlog-sim", {"--read-only-call"}, f.dir.path);
  ASSERT_TRUE(stubborn.ready());
  f.hamlog->setSaveFromMacro();
  f.hamlog->saveQsoInLog();
  EXPECT_EQ(paneTail(f), "\rCan't send data to HamLog!!\r\rCan't send data to HamLog!!\r");
  EXPECT_EQ(f.boxTexts().back(), "Can't send data to HamLog");  // and the box as well
  EXPECT_EQ(f.hisCall.text(), "JA1ABC");
  for (const auto& line : stubborn.takeLines()) EXPECT_NE(line, "524306");
}

TEST(HamLogLink, ClearStartsANewEntryAndLeavesTheReports) {
  ConsoleFixture f;
  StandIn sim("hamlog-sim", {}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  f.hisCall.setText("JA1ABC");
  f.hisName.setText("Taro");
  f.reportSent.setText("599");
  f.hamlog->sendQsoToLog();
  sim.takeLines();
  f.hamlog->clearQso();
  // Clear probes first, restoring the call that the hand-off left, and then sends 16.
  EXPECT_EQ(sim.takeLines(), (Lines{"101", "1 ****", "101", "1 JA1ABC", "16"}));
  EXPECT_EQ(f.hisCall.text(), "");
  EXPECT_EQ(f.hisName.text(), "");
  EXPECT_EQ(f.reportSent.text(), "599");
  EXPECT_FALSE(f.save.enabled());
  EXPECT_EQ(f.hamlog->lastLoggedCall(), "");
}

TEST(HamLogLink, PttCommandsComeFromTheKeyingThread) {
  ConsoleFixture f;
  StandIn sim("hamlog-sim", {}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  // The starting values are the opposite of what is expected, so a result that was not assigned
  // fails the test.
  bool before = true, on = false, off = false;
  // HamLog is running, yet the command fails: sendPtt relies on an earlier probe and does not
  // search by itself.
  std::thread keying([&] { before = f.hamlog->sendPtt(true); });  // no probe yet
  keying.join();
  EXPECT_FALSE(before);
  ASSERT_TRUE(f.hamlog->probeHamLog());
  sim.takeLines();
  std::thread keying2([&] {
    on = f.hamlog->sendPtt(true);
    off = f.hamlog->sendPtt(false);
  });
  keying2.join();
  EXPECT_TRUE(on);
  EXPECT_TRUE(off);
  EXPECT_EQ(sim.takeLines(), (Lines{"23", "PTT on", "24", "PTT off"}));
}

TEST(HamLogLink, AHamLogThatDiesInTheMiddleOfARequestFailsTheProbeWithoutAHang) {
  ConsoleFixture f;
  // 101 is the first command of a probe, so the process ends before it has answered anything.
  StandIn sim("hamlog-sim", {"--exit-on", "101"}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  f.hisCall.setText("JA1ABC");
  f.hamlog->setQsoFromKeyboard();
  f.hamlog->sendQsoToLog();
  // Waiting for the exit also makes sure the process is gone before the search below.
  EXPECT_EQ(sim.waitExit(), 3);
  EXPECT_FALSE(f.hamlog->hamlogFound());
  EXPECT_FALSE(f.hamlog->qsoSent());
  // Its socket stays behind; the next search skips and removes it.
  EXPECT_EQ(f.hamlog->findHamLog(), 0u);
  EXPECT_EQ(paneTail(f), "\rCan't send data to HamLog\r");
  // The first failure used up the keyboard flag, so this one shows a box. Its text differs because
  // there is no HamLog window left to probe.
  f.hamlog->sendQsoToLog();
  EXPECT_EQ(f.boxTexts(), Lines{"Pls start HamLog"});
}

}  // namespace
}  // namespace sparkwheel::testing

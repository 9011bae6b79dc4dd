// The station's window on the message bus with a HamLog stand-in: replies reach the link
// through the window the station made, and the QSO tag of a macro hands the contact over.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/settings_slots.h"
#include "station/station.h"
#include "station/support/station_rig.h"

namespace sparkwheel {
namespace {

using testing::StandIn;
using testing::StationRig;

TEST(StationLinks, HamLogRepliesAndTheQsoTagGoThroughTheStationsWindow) {
  StationRig rig;
  StandIn sim("hamlog-sim", {"--call", "JH1XYZ"}, rig.busDir.path);
  ASSERT_TRUE(sim.ready());
  ASSERT_NE(rig.station->window(), 0u);
  rig.station->prepare();
  rig.apply({{slot::OptionFlags, "NMNNN1123NN5001218HNCN"}, {slot::SoundChannel, "RightTone"}});
  ASSERT_TRUE(rig.station->loggingIsHamLog());

  // The reply to a read request is a message to the station's own window.
  rig.station->hamLog().requestHamLogField(101);
  EXPECT_EQ(rig.c.hisCall.text(), "JH1XYZ");
  EXPECT_TRUE(rig.console.unhandledMessages().empty());

  sim.takeLines();
  rig.c.hisCall.setText("K1ABC");
  rig.type("<VK_F6>");
  ASSERT_TRUE(rig.sendAll());
  ASSERT_TRUE(sim.waitForLine("196609 K1ABC", [&] { rig.bus.dispatchPending(); }));
  EXPECT_EQ(rig.console.focusToTransmitPane(), 1);
}

TEST(StationLinks, EachPressGoesToTheLoggingProgramTheOptionsChooseAtThatMoment) {
  StationRig rig;
  // The option dialog's OK with a new logging program (the panes keep their font).
  const auto choose = [&](const std::string& options) {
    rig.station->applyDialogOptions(options, [](char) {});
  };
  const auto boxes = [&] {
    std::vector<std::string> out;
    for (const auto& shown : rig.c.messageBox.shown()) out.push_back(shown.text);
    return out;
  };
  rig.c.hisCall.setText("JA1ABC");

  choose("NMNNN1123NN5001218LNCN");
  EXPECT_EQ(&rig.station->loggingProgram(), &rig.station->logger32());
  rig.station->qso(false);  // Logger32, not connected: said in the pane, SAVE still enabled
  EXPECT_EQ(rig.c.receivePane.text(), "Logger32 not found\r");
  EXPECT_TRUE(rig.c.save.enabled());
  EXPECT_TRUE(rig.station->loggingProgram().qsoSent());

  // The option dialog switches to HamLog: the next press goes there. The QSO is the
  // console's, so the hand-off Logger32 took still counts.
  choose("NMNNN1123NN5001218HNCN");
  EXPECT_EQ(&rig.station->loggingProgram(), &rig.station->hamLog());
  EXPECT_TRUE(rig.station->hamLog().qsoSent());
  rig.station->save(false);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Pls start HamLog"});
  rig.station->qso(true);  // F6: the failure goes to the pane
  EXPECT_EQ(rig.c.receivePane.text(), "Logger32 not found\r\rHamLog not found\r");
  EXPECT_EQ(boxes().size(), 1u);

  // Clear with Logger32 chosen again empties the fields and disables SAVE.
  choose("NMNNN1123NN5001218LNCN");
  rig.station->clearQso();
  EXPECT_EQ(rig.c.hisCall.text(), "");
  EXPECT_FALSE(rig.c.save.enabled());
  EXPECT_FALSE(rig.station->hamLog().qsoSent());
}

// The keying timer's slow pass, every 101st tick: the caption names the own station, the
// settings file and the logging program found; a missing Logger32 is searched for again.
TEST(StationLinks, HousekeepingCaptionsTheWindowWithTheLoggingProgramItFinds) {
  StationRig rig;
  rig.station->prepare();
  // The keying timer's ticks do nothing before sound capture runs.
  rig.apply({{slot::MyCall, "JA1ZZZ"},
             {slot::MyName, "Taro"},
             {slot::OptionFlags, "NMNNN1123NN5001218LNCN"},
             {slot::SoundChannel, "LeftTone"}});
  const std::string title = " Sparkwheel V16.0.0 JA1ZZZ-Taro (station.spwl)";
  const auto searches = [&] {
    const auto calls = rig.linkTimer.calls();
    return std::count(calls.begin(), calls.end(), "start 8000");
  };
  const auto before = searches();
  rig.timer.advance(57 * 100);
  EXPECT_EQ(rig.console.mainTitle(), "");
  rig.timer.advance(57);
  EXPECT_EQ(rig.console.mainTitle(), title);
  EXPECT_EQ(searches(), before + 1);

  StandIn logger32("logger32-sim", {}, rig.busDir.path);
  ASSERT_TRUE(logger32.ready());
  rig.timer.advance(57 * 101);
  EXPECT_EQ(rig.console.mainTitle(), title + "  [with Logger32]");
  EXPECT_EQ(searches(), before + 1);
}

// PTT through HamLog while HamLog is missing drops the text; the slow pass probes for HamLog
// until it is there, and the caption then says so.
TEST(StationLinks, HousekeepingProbesForAMissingHamLogWhilePttWaitsForIt) {
  StationRig rig;
  rig.station->prepare();
  rig.apply({{slot::OptionFlags, "NMNNN1123CN5001218HHCN"}, {slot::SoundChannel, "RightTone"}});
  ASSERT_TRUE(rig.station->keyLine().pttThroughMissingHamLog());
  StandIn sim("hamlog-sim", {}, rig.busDir.path);
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(rig.timer.runUntil([&] { return !rig.station->keyLine().pttThroughMissingHamLog(); },
                                 57 * 102));
  EXPECT_TRUE(rig.station->hamLog().hamlogFound());
  EXPECT_TRUE(rig.console.mainTitle().ends_with("  [with Hamlog]"));
}

}  // namespace
}  // namespace sparkwheel

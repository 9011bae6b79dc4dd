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

}  // namespace
}  // namespace sparkwheel

// PTT through HamLog end to end: the keying engine keys through the key line, the key line
// hands PTT to the HamLog link, and the link messages hamlog-sim on the window bus. The
// stand-in prints each command before it answers, so its lines show what HamLog was told.
#include <gtest/gtest.h>

#include <algorithm>

#include "loglinks/support/console_fixture.h"
#include "loglinks/support/stand_in.h"
#include "transmit/key_line_fixture.h"
#include "transmit/keying_fixture.h"

namespace sparkwheel::testing {
namespace {

using Lines = std::vector<std::string>;

// The engine on virtual time, keying a key line whose PTT goes through the console's HamLog
// link.
// The station's housekeeping, as far as PTT through HamLog needs it: HamLog probed again
// while PTT waits for it.
struct ProbingHousekeeping final : KeyingHousekeeping {
  ProbingHousekeeping(ConsoleFixture& c, const KeyLine& l, const KeyingState& s)
      : console(c), line(l), state(s) {}
  void housekeep() override {
    if (state.pttLeadMs.load() > 0 && line.pttThroughMissingHamLog()) {
      console.hamlog->probeFromAnyThread();
    }
  }
  ConsoleFixture& console;
  const KeyLine& line;
  const KeyingState& state;
};

struct HamLogPttRig {
  HamLogPttRig() {
    line.keyLine.setPttControl(PttControl::HamLog);
    line.keyLine.setHamLogPtt([this](bool on) { return console.hamlog->sendPtt(on); },
                              [this] { return console.hamlog->hamlogFound(); });
    keying.state.pttLeadMs = 100;
    keying.start();
    keying.engine = std::make_unique<KeyingEngine>(
        keying.state,
        KeyingPlatform{keying.timer, keying.ui, keying.transmitPane, keying.paneWriter,
                       keying.messageBox},
        line.keyLine, keying.receive, keying.tables, *keying.text, keying.wiring, housekeeping);
    keying.engine->start();
  }
  ~HamLogPttRig() { keying.engine.reset(); }

  // Writes HamLog's call field as another program would, bypassing the link.
  void writeCallField(const std::string& bytes) {
    platform::WindowMessage m;
    m.message = platform::kWmCopyData;
    m.wParam = console.console;
    m.copyData = platform::CopyData{hamlog::kWriteCall, {bytes.begin(), bytes.end()}};
    console.bus.sendTimeout(console.hamlog->findHamLog(), m, hamlog::kSendTimeout);
  }

  ConsoleFixture console;
  KeyLineFixture line;
  EngineRig keying;
  ProbingHousekeeping housekeeping{console, line.keyLine, keying.state};
};

Lines pttLines(const Lines& lines) {
  Lines out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [](const std::string& l) { return l.starts_with("PTT"); });
  return out;
}

TEST(HamLogPtt, PttOffReachesHamLogAfterAProbeFailedInTheMiddleOfATransmission) {
  HamLogPttRig rig;
  StandIn sim("hamlog-sim", {}, rig.console.dir.path);
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(rig.console.hamlog->probeHamLog());
  sim.takeLines();

  rig.keying.type("TEST");
  ASSERT_TRUE(rig.keying.timer.runUntil([&] { return rig.keying.state.pttOn.load(); }, 10000));
  EXPECT_EQ(sim.takeLines(), (Lines{"23", "PTT on"}));
  // A QSO press while HamLog's call field holds text that is not ASCII: the probe fails.
  rig.writeCallField("\x83\x41\x83\x43");  // katakana in code page 932
  EXPECT_FALSE(rig.console.hamlog->probeHamLog());
  EXPECT_FALSE(rig.console.hamlog->hamlogFound());
  sim.takeLines();

  ASSERT_TRUE(rig.keying.runToIdle());
  EXPECT_EQ(sim.takeLines(), (Lines{"24", "PTT off"}));
  EXPECT_TRUE(rig.keying.messageBox.shown().empty());
  EXPECT_FALSE(rig.line.keyLine.mayStillBeKeyed());
}

TEST(HamLogPtt, AMissingHamLogDropsTheTextUntilHousekeepingFindsIt) {
  HamLogPttRig rig;
  StandIn sim("hamlog-sim", {}, rig.console.dir.path);
  ASSERT_TRUE(sim.ready());

  // Not probed yet: nothing goes to HamLog, and the operator is told.
  rig.keying.type("E");
  ASSERT_TRUE(rig.keying.runToIdle());
  EXPECT_TRUE(sim.takeLines().empty());
  const auto shown = rig.keying.messageBox.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, KeyingEngine::kHamlogNotFound);

  // The housekeeping pass probes while PTT waits for HamLog; then PTT goes through it.
  ASSERT_TRUE(rig.keying.timer.runUntil([&] { return rig.console.hamlog->hamlogFound(); }, 60000));
  rig.keying.type("E");
  ASSERT_TRUE(rig.keying.runToIdle());
  EXPECT_EQ(pttLines(sim.takeLines()), (Lines{"PTT on", "PTT off"}));
  EXPECT_EQ(rig.keying.messageBox.shown().size(), 1u);
}

}  // namespace
}  // namespace sparkwheel::testing

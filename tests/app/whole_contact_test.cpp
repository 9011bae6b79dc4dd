// A whole contact run from the keyboard and the mouse in the running program, as an operator
// runs it: Shift+F1 calls CQ (keyed on a memory serial port, checked edge by edge against
// its timing), the answer comes from a recording played as the sound card and is decoded
// into the receive pane, F4 picks the call out of it, a click on a word and then on the name
// field fills the name, Shift+F2 sends the report with the fields put in, and F6, F6, F7 log
// the contact. The logging program is hamlog-sim or logger32-sim, each its own process.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <algorithm>

#include "app/support/station_app.h"
#include "common/cw_synth.h"
#include "loglinks/support/stand_in.h"
#include "platform/memory/memory_serial_port.h"
#include "receive/morse_table.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using testing::processEventsUntil;
using testing::StandIn;
using testing::StationApp;
using testing::stationOptions;
using Lines = std::vector<std::string>;

constexpr const char* kCq = "CQ DE JA1ZZZ K";
constexpr const char* kAnswer = "JA1ZZZ DE JH1ABC NAME TARO K";
// Step 25: 150 characters a minute, a 40 ms dot (30 wpm).
constexpr int kTxStep = 25;
constexpr double kWpm = 30;
constexpr double kUnitMs = 1200 / kWpm;
// The answer starts once the CQ is over (about 6 s at this speed) and the receiver is back,
// with time to spare on a loaded machine.
constexpr double kAnswerAtMs = 10000;

// The key line's edges (a call that leaves the line as it was is no edge), in time order.
std::vector<SerialEvent> keyEdges(const platform::memory::MemorySerialPorts& ports) {
  std::vector<SerialEvent> edges;
  bool down = false;
  for (const SerialEvent& e : ports.lineEvents()) {
    if (e.line != SerialLine::Rts || e.on == down) continue;
    down = e.on;
    edges.push_back(e);
  }
  return edges;
}

// The edges the text makes at this speed, from its first key-down.
std::vector<double> expectedEdgeTimes(const std::string& text) {
  MorseTables tables;
  cli::SeededRandom random(1);
  cli::Sending sending;
  sending.text = text;
  sending.wpm = kWpm;
  std::vector<double> times;
  for (const auto& edge : cli::keyText(tables, sending, 0, random)) times.push_back(edge.timeMs);
  return times;
}

class WholeContact : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_ = recordings_.file("answer.wav");
    ASSERT_EQ(testing::writeCwRecording(recording_, kAnswer, kWpm, kAnswerAtMs), "");
  }

  // The station: COM3's RTS keys, the recording is the sound card, the macros call CQ and
  // send the report, and the options name the logging program.
  std::vector<std::pair<int, std::string>> settings(StationApp& s, char loggingProgram) {
    auto slots = s.keyingSlots();
    slots.push_back({slot::OptionFlags, stationOptions(loggingProgram)});
    slots.push_back({slot::MyCall, "JA1ZZZ"});
    slots.push_back({slot::TxSpeed, std::to_string(kTxStep)});
    slots.push_back({slot::MacroText1, "CQ DE <MyCall> K"});
    slots.push_back(
        {slot::MacroText1 + 1, "<HisCall> DE <MyCall> UR <HisRST> <HisRST> TNX <HisName> K"});
    return slots;
  }

  // Everything up to the hand-off to the logging program.
  void callAndAnswer(StationApp& s) {
    auto* transmit = s.control<QTextEdit>(ids::kTransmitPane);
    transmit->setFocus(Qt::MouseFocusReason);
    auto& ports = s.harness().serialPorts;
    ports.clearEvents();

    // Shift+F1: macro 1 goes into the transmit pane and is keyed with the step's timing.
    s.key(Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(transmit->toPlainText().toStdString(), std::string("TX> ") + kCq);
    const std::vector<double> expected = expectedEdgeTimes(kCq);
    ASSERT_TRUE(processEventsUntil([&] { return keyEdges(ports).size() >= expected.size(); }))
        << keyEdges(ports).size() << " of " << expected.size() << " edges";
    const std::vector<SerialEvent> edges = keyEdges(ports);
    ASSERT_EQ(edges.size(), expected.size());
    std::vector<double> units;  // the marks and spaces one unit long
    for (std::size_t i = 1; i < edges.size(); ++i) {
      // No mark or space is ever shorter than its length (the edges are whole
      // milliseconds); a loaded machine may make one late, and the timer then starts the
      // next from that moment, so each is bounded on its own.
      const double nominal = expected[i] - expected[i - 1];
      const double length = static_cast<double>(edges[i].ms - edges[i - 1].ms);
      EXPECT_GE(length, nominal - 2) << "edge " << i;
      EXPECT_LE(length, nominal + 100) << "edge " << i;
      if (nominal < 1.5 * kUnitMs) units.push_back(length);
    }
    // The step's speed: most of them are the unit to the millisecond, whatever the load.
    std::sort(units.begin(), units.end());
    ASSERT_FALSE(units.empty());
    EXPECT_NEAR(units[units.size() / 2], kUnitMs, 2.0);

    // The answer, decoded from the recording once the receiver is back.
    ASSERT_TRUE(processEventsUntil([&] {
      return s.receivePane().find("JH1ABC NAME TARO") != std::string::npos;
    })) << s.receivePane();

    // F4: the call picked out of the received text.
    s.key(Qt::Key_F4);
    EXPECT_EQ(s.text(ids::kHisCallEdit), "JH1ABC");

    // A click on "TARO" in the receive pane, then one on the name field.
    auto* receive = s.control<QTextEdit>(ids::kReceivePane);
    const int at = receive->toPlainText().lastIndexOf("TARO");
    ASSERT_GE(at, 0);
    QTextCursor cursor(receive->document());
    cursor.setPosition(at + 1);
    QTest::mouseClick(receive->viewport(), Qt::LeftButton, {},
                      receive->cursorRect(cursor).center());
    QTest::mouseClick(s.field(ids::kHisNameEdit), Qt::LeftButton);
    EXPECT_EQ(s.text(ids::kHisNameEdit), "TARO");

    // Shift+F2: the report, with the fields put in, queued behind the CQ.
    s.key(Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(transmit->toPlainText().toStdString(),
              std::string("TX> ") + kCq + "JH1ABC DE JA1ZZZ UR 5NN 5NN TNX TARO K");
    EXPECT_EQ(s.focused(), transmit);
  }

  testing::TempFolder recordings_;
  std::string recording_;
};

Lines probe(const std::string& call) {
  return {"101", "1 ****", "101", call.empty() ? "1" : "1 " + call};
}

Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(WholeContact, FromTheKeyboardIntoHamLog) {
  StationApp s(recording_, true);
  StandIn sim("hamlog-sim", {}, s.busDirectory());
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(s.start(settings(s, 'H')));
  callAndAnswer(s);
  if (HasFatalFailure()) return;
  sim.takeLines();

  const Lines fields = {"7 CW", "11 TARO", "4 599", "5 599"};
  s.key(Qt::Key_F6);
  EXPECT_EQ(sim.takeLines(), concat({probe(""), {"16"}, fields, {"26", "196609 JH1ABC"}}));
  EXPECT_TRUE(s.enabled(ids::kSaveButton));
  const Lines before = s.localTimeStamp();
  s.key(Qt::Key_F6);
  const Lines after = s.localTimeStamp();
  const Lines second = sim.takeLines();
  ASSERT_EQ(second.size(), 12u) << ::testing::PrintToString(second);
  EXPECT_EQ(Lines(second.begin(), second.begin() + 10),
            concat({probe("JH1ABC"), fields, {"26", "103"}}));
  // The date and the local time (HamLog keeps local time), read as the key went down.
  const Lines stamped(second.begin() + 10, second.end());
  EXPECT_TRUE(stamped == before || stamped == after) << ::testing::PrintToString(stamped);
  s.key(Qt::Key_F7);
  EXPECT_EQ(sim.takeLines(), concat({probe("JH1ABC"), {"524306", "saved JH1ABC (1 in the log)"}}));
  EXPECT_EQ(s.text(ids::kHisCallEdit), "");
  EXPECT_EQ(s.text(ids::kHisNameEdit), "");
  EXPECT_FALSE(s.enabled(ids::kSaveButton));
  EXPECT_TRUE(s.boxes().empty());
}

TEST_F(WholeContact, FromTheKeyboardIntoLogger32) {
  StationApp s(recording_, true);
  StandIn sim("logger32-sim", {}, s.busDirectory());
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(s.start(settings(s, 'L')));
  callAndAnswer(s);
  if (HasFatalFailure()) return;
  // The link found Logger32 at its first search, 8 s after the start, while the CQ went out.
  ASSERT_TRUE(processEventsUntil([&] { return s.station().logger32().recordWindow() != 0; }))
      << s.receivePane();
  sim.takeLines();

  const std::string record = "record <CALL:6>JH1ABC<NAME:4>TARO<RST_SENT:3>5NN<RST_RCVD:3>5NN0";
  s.key(Qt::Key_F6);
  s.key(Qt::Key_F6);
  s.key(Qt::Key_F7);
  EXPECT_EQ(sim.takeLines(), (Lines{record, record, "record <APP_LOGQSO:0>0"}));
  EXPECT_NE(s.receivePane().find("Logger32 found\nConnected Logger32 1\nConnection accepted\n"),
            std::string::npos)
      << s.receivePane();
  EXPECT_TRUE(s.boxes().empty());
}

}  // namespace
}  // namespace sparkwheel::app

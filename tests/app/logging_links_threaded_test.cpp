// The logging links in the running program: the QSO, SAVE and Clear buttons, HamLog's replies
// to the console's window, the Logger32 handshake paced by the console's timer on the Qt loop
// and PTT through HamLog, with the real widgets and hamlog-sim / logger32-sim running as
// their own processes on the program's bus.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <cstdio>

#include "app/support/station_app.h"
#include "loglinks/support/stand_in.h"
#include "platform/memory/memory_serial_port.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using platform::memory::SerialLine;
using testing::processEventsUntil;
using testing::StandIn;
using testing::StationApp;
using testing::stationOptions;
using Lines = std::vector<std::string>;

Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The probe every hand-off starts with, of a HamLog whose call field holds `call`.
Lines probe(const std::string& call) {
  return {"101", "1 ****", "101", call.empty() ? "1" : "1 " + call};
}

void fillContact(StationApp& s) {
  s.type(ids::kHisCallEdit, "JA1ABC");
  s.type(ids::kHisNameEdit, "Taro");
  s.type(ids::kHisQthEdit, "Tokyo");
}

TEST(LoggingButtons, QsoTwiceSaveAndClearGoToHamLogWithTheirEnablingRules) {
  StationApp s;
  ASSERT_TRUE(s.start({{slot::OptionFlags, stationOptions('H')}}));
  StandIn sim("hamlog-sim", {}, s.busDirectory());
  ASSERT_TRUE(sim.ready());

  fillContact(s);
  const Lines fields = {"7 CW", "11 Taro", "12 Tokyo", "4 599", "5 599"};
  s.click(ids::kQsoButton);
  EXPECT_EQ(sim.takeLines(), concat({probe(""), {"16"}, fields, {"26", "196609 JA1ABC"}}));
  EXPECT_TRUE(s.enabled(ids::kSaveButton));
  EXPECT_EQ(s.focused(), s.form().control(ids::kTransmitPane));

  // The second press: no new entry; HamLog's status read, then the date and local time.
  const Lines before = s.localTimeStamp();
  s.click(ids::kQsoButton);
  const Lines after = s.localTimeStamp();
  const Lines second = sim.takeLines();
  ASSERT_EQ(second.size(), 13u) << ::testing::PrintToString(second);
  EXPECT_EQ(Lines(second.begin(), second.begin() + 11),
            concat({probe("JA1ABC"), fields, {"26", "103"}}));
  const Lines stamped(second.begin() + 11, second.end());
  EXPECT_TRUE(stamped == before || stamped == after) << ::testing::PrintToString(stamped);

  s.click(ids::kSaveButton);
  EXPECT_EQ(sim.takeLines(), concat({probe("JA1ABC"), {"524306", "saved JA1ABC (1 in the log)"}}));
  EXPECT_EQ(s.text(ids::kHisCallEdit), "");
  EXPECT_EQ(s.text(ids::kHisNameEdit), "");
  EXPECT_EQ(s.text(ids::kHisQthEdit), "");
  EXPECT_FALSE(s.enabled(ids::kSaveButton));

  // Clear after one hand-off: HamLog starts a new entry, the fields empty, SAVE goes off.
  fillContact(s);
  s.click(ids::kQsoButton);
  ASSERT_TRUE(s.enabled(ids::kSaveButton));
  sim.takeLines();
  s.click(ids::kClearButton);
  EXPECT_EQ(sim.takeLines(), concat({probe("JA1ABC"), {"16"}}));
  EXPECT_EQ(s.text(ids::kHisCallEdit), "");
  EXPECT_FALSE(s.enabled(ids::kSaveButton));
  EXPECT_TRUE(s.boxes().empty());
}

TEST(LoggingButtons, SaveWithoutAHandOffAndQsoWithoutHamLogAreRefusedWithTheirBoxes) {
  StationApp s;
  ASSERT_TRUE(s.start({{slot::OptionFlags, stationOptions('H')}}));
  {
    StandIn sim("hamlog-sim", {}, s.busDirectory());
    ASSERT_TRUE(sim.ready());
    // SAVE right after start-up: refused with a warning, and disabled from then on.
    ASSERT_TRUE(s.enabled(ids::kSaveButton));
    s.click(ids::kSaveButton);
    EXPECT_TRUE(sim.takeLines().empty());
    EXPECT_FALSE(s.enabled(ids::kSaveButton));
  }
  s.type(ids::kHisCallEdit, "JA1ABC");
  s.click(ids::kQsoButton);
  EXPECT_EQ(s.boxes(), (Lines{"Can't send data to HamLog\r\nPls push QSO button previously",
                              "Pls start HamLog"}));
  EXPECT_FALSE(s.enabled(ids::kSaveButton));
  EXPECT_EQ(s.text(ids::kHisCallEdit), "JA1ABC");
}

// F6 reports a failure in the receive pane, in red with a beep; the flag it set stays until a
// failure has been reported, and the button after it shows the box.
TEST(LoggingButtons, F6WithoutHamLogSaysSoInTheReceivePaneTheButtonInABox) {
  StationApp s;
  ASSERT_TRUE(s.start({{slot::OptionFlags, stationOptions('H')}}));
  s.type(ids::kHisCallEdit, "JA1ABC");
  s.key(Qt::Key_F6);
  EXPECT_EQ(s.receivePane(), "RX> \nHamLog not found\n");
  QTextCursor line(s.control<QTextEdit>(ids::kReceivePane)->document());
  line.setPosition(6);  // inside "HamLog"
  const QTextCharFormat format = line.charFormat();
  EXPECT_EQ(format.foreground().color(), QColor(255, 50, 50));
  EXPECT_EQ(format.fontCapitalization(), QFont::AllUppercase);
  EXPECT_TRUE(s.boxes().empty());
  s.click(ids::kQsoButton);
  EXPECT_EQ(s.boxes(), Lines{"Pls start HamLog"});
  EXPECT_EQ(s.receivePane(), "RX> \nHamLog not found\n");
}

// A first start without a settings file logs to HamLog, as the console's defaults say.
TEST(LoggingButtons, WithoutASettingsFileTheQsoButtonGoesToHamLog) {
  StationApp s;
  ASSERT_TRUE(s.start());
  StandIn sim("hamlog-sim", {}, s.busDirectory());
  ASSERT_TRUE(sim.ready());
  s.type(ids::kHisCallEdit, "K1ABC");
  s.click(ids::kQsoButton);
  const Lines lines = sim.takeLines();
  ASSERT_FALSE(lines.empty()) << s.receivePane();
  EXPECT_EQ(lines.back(), "196609 K1ABC");
  EXPECT_EQ(s.receivePane(), "RX> ");
  EXPECT_TRUE(s.station().loggingIsHamLog());
}

// Ctrl+F1 ... Ctrl+F4 ask HamLog for a field: the reply is a copy-data message to the
// console's window, arriving while the request waits, and it lands in the field.
TEST(HamLogReplies, ReadRequestsFillTheCallNameAndQthFields) {
  StationApp s;
  ASSERT_TRUE(s.start({{slot::OptionFlags, stationOptions('H')}}));
  StandIn sim("hamlog-sim", {"--call", "JH1XYZ"}, s.busDirectory());
  ASSERT_TRUE(sim.ready());
  // HamLog's entry gets a name and a QTH, as its operator would type them.
  auto& bus = *s.harness().bus;
  const platform::WindowHandle hamlog = bus.findWindowByClass("TThwin");
  ASSERT_NE(hamlog, 0u);
  for (const auto& [command, text] :
       std::vector<std::pair<int, std::string>>{{11, "Hanako"}, {12, "Osaka"}, {8, "250101"}}) {
    platform::WindowMessage m;
    m.message = platform::kWmCopyData;
    m.copyData =
        platform::CopyData{static_cast<std::uint64_t>(command), {text.begin(), text.end()}};
    m.copyData->bytes.push_back(0);
    ASSERT_TRUE(bus.send(hamlog, m).has_value());
  }

  s.control<QTextEdit>(ids::kTransmitPane)->setFocus();
  s.key(Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(s.text(ids::kHisCallEdit), "JH1XYZ");
  s.key(Qt::Key_F2, Qt::ControlModifier);
  EXPECT_EQ(s.text(ids::kHisNameEdit), "Hanako");
  s.key(Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(s.text(ids::kHisQthEdit), "Osaka");
  s.key(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(s.text(ids::kHisQthEdit), "250101");
  EXPECT_EQ(sim.takeLines(),
            (Lines{"11 Hanako", "12 Osaka", "8 250101", "101", "111", "112", "108"}));
}

// Logger32: searched for every 8 s by the console's timer until it is there, then a channel
// refused and the next accepted, all told in the receive pane; the buttons send records.
TEST(Logger32Link, TheTimerFindsLogger32AndTheButtonsSendItsRecords) {
  StationApp s;
  ASSERT_TRUE(s.start({{slot::OptionFlags, stationOptions('L')}}));
  EXPECT_FALSE(s.station().loggingIsHamLog());
  ASSERT_TRUE(processEventsUntil([&] {
    return s.receivePane().find("Logger32 not found") != std::string::npos;
  })) << s.receivePane();

  StandIn sim("logger32-sim", {"--accept-channel", "2"}, s.busDirectory());
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(processEventsUntil([&] { return s.station().logger32().recordWindow() != 0; }))
      << s.receivePane();
  EXPECT_EQ(s.receivePane(),
            "RX> Logger32 not found\n"
            "Logger32 found\n"
            "Connected Logger32 1\n"
            "Connection rejected\n"
            "Attempting connection with Logger32 2\n"
            "Connection accepted\n");
  EXPECT_EQ(
      sim.takeLines(),
      (Lines{"request Logger32 1 rejected", "request Logger32 2 accepted", "record window " + [&] {
               char hex[9];
               std::snprintf(hex, sizeof hex, "%08x", s.station().logger32().recordWindow());
               return std::string(hex);
             }()}));

  fillContact(s);
  s.click(ids::kQsoButton);
  EXPECT_EQ(sim.takeLines(),
            Lines{"record <CALL:6>JA1ABC<NAME:4>Taro<QTH:5>Tokyo<RST_SENT:3>5NN<RST_RCVD:3>5NN0"});
  EXPECT_TRUE(s.enabled(ids::kSaveButton));
  s.click(ids::kSaveButton);
  EXPECT_EQ(sim.takeLines(), Lines{"record <APP_LOGQSO:0>0"});
  EXPECT_EQ(s.text(ids::kHisCallEdit), "JA1ABC");  // Logger32 keeps its entry until Clear
  s.click(ids::kClearButton);
  EXPECT_EQ(sim.takeLines(), Lines{"record <CALL:0><RST_RCVD:0><RST_SENT:0><NAME:0><QTH:0>0"});
  EXPECT_EQ(s.text(ids::kHisCallEdit), "");
  EXPECT_FALSE(s.enabled(ids::kSaveButton));
}

// PTT through HamLog: the transmitter is switched by HamLog's commands 23 and 24 around the
// keyed text, and the serial port's PTT line is left alone.
TEST(HamLogPtt, ATransmissionSwitchesPttThroughHamLog) {
  testing::TempFolder recordings;
  const std::string recording = recordings.file("quiet.wav");
  ASSERT_EQ(testing::writeCwRecording(recording, "E", 20, 500), "");
  StationApp s(recording);
  StandIn sim("hamlog-sim", {}, s.busDirectory());
  ASSERT_TRUE(sim.ready());
  auto slots = s.keyingSlots();
  slots.push_back({slot::OptionFlags, stationOptions('H', 'H', 'C', 'A')});
  ASSERT_TRUE(s.start(slots));
  EXPECT_TRUE(s.station().hamLog().hamlogFound());
  sim.takeLines();

  auto* transmit = s.control<QTextEdit>(ids::kTransmitPane);
  transmit->setFocus();
  transmit->moveCursor(QTextCursor::End);
  auto& ports = s.harness().serialPorts;
  ports.clearEvents();
  QTest::keyClicks(transmit, "e");
  const auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
  ASSERT_TRUE(sim.waitForLine("PTT off", pump));
  int rts = 0, dtr = 0;
  for (const auto& e : ports.lineEvents()) (e.line == SerialLine::Rts ? rts : dtr)++;
  EXPECT_EQ(rts, 2);  // the dot, down and up
  EXPECT_EQ(dtr, 0);
  EXPECT_EQ(sim.takeLines(), (Lines{"23", "PTT on", "24", "PTT off"}));
}

}  // namespace
}  // namespace sparkwheel::app

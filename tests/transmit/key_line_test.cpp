#include <gtest/gtest.h>

#include "key_line_fixture.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using testing::FakeKyrolink;
using Kind = SerialEvent::Kind;

// Every port the "Comm" menu offers.
std::vector<std::string> allPorts() {
  std::vector<std::string> out;
  for (int n = 1; n <= 15; ++n) out.push_back("COM" + std::to_string(n));
  out.emplace_back(kKyrolPort);
  return out;
}

struct KeyLineTest : ::testing::Test, testing::KeyLineFixture {
  // The ports of the "Comm" menu whose check mark is on.
  std::vector<std::string> checkedPorts() const {
    std::vector<std::string> out;
    for (const std::string& port : allPorts())
      if (keyLine.portChecked(port)) out.push_back(port);
    return out;
  }
};

TEST_F(KeyLineTest, EachPortChosenOpensAndShowsInLabelSlotAndCheckMark) {
  const char* cases[] = {"COM1", "COM4", "COM8", "COM9", "COM12", "COM15", "KYROL"};
  libraries.add("kyrolink", FakeKyrolink::exports());
  for (const std::string port : cases) {
    SCOPED_TRACE(port);
    ASSERT_TRUE(keyLine.chooseKeyPort(port));
    EXPECT_EQ(keyLine.currentPort(), port);
    EXPECT_EQ(settings.slotText(slot::KeyPort), port);
    EXPECT_EQ(portLabel.text(), port == "KYROL" ? "KYROLINK" : port + "  RTS");
    for (const std::string& other : allPorts()) {
      EXPECT_EQ(keyLine.portChecked(other), other == port) << other;
    }
  }
}

TEST_F(KeyLineTest, NamesOutsideTheMenusAreRefusedAndChangeNothing) {
  keyLine.chooseKeyPort("COM3");
  keyLine.chooseKeyLine("DTR");
  ports.clearEvents();
  for (const char* port : {"COM0", "COM16", "COM03", "com3", "COM", "KYROLINK", "", "/dev/ttyS0"}) {
    EXPECT_FALSE(keyLine.chooseKeyPort(port)) << port;
    EXPECT_FALSE(keyLine.portChecked(port)) << port;
  }
  for (const char* line : {"rts", "CTS", ""}) {
    EXPECT_FALSE(keyLine.chooseKeyLine(line)) << line;
    EXPECT_FALSE(keyLine.keyLineChecked(line)) << line;
  }
  EXPECT_EQ(keyLine.currentPort(), "COM3");
  EXPECT_EQ(keyLine.keyLine(), "DTR");
  EXPECT_EQ(portLabel.text(), "COM3 DTR");
  EXPECT_TRUE(ports.events().empty());
}

TEST_F(KeyLineTest, OpeningClearsRtsThenDtrAndTheDeviceNameReachesTheBackend) {
  // COM10 ... COM15 are opened by their long device name, COM1 ... COM9 as they stand.
  const std::pair<const char*, const char*> cases[] = {
      {"COM12", "\\\\.\\COM12"}, {"COM9", "COM9"}, {"COM15", "\\\\.\\COM15"}, {"COM1", "COM1"}};
  for (const auto& [port, device] : cases) {
    SCOPED_TRACE(device);
    ports.clearEvents();
    keyLine.chooseKeyPort(port);
    const std::vector<SerialEvent> expected = {
        {Kind::Open, device, SerialLine::Rts, false, true, 0},
        {Kind::Line, device, SerialLine::Rts, false, true, 0},
        {Kind::Line, device, SerialLine::Dtr, false, true, 0},
    };
    auto events = ports.events();
    // What closing the previous port did is another test's business.
    std::erase_if(events, [&](const SerialEvent& e) { return e.port != device; });
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(keyLine.serialOpen());
  }
  EXPECT_EQ(portLabel.text(), "COM1  RTS");
  EXPECT_TRUE(shownTexts().empty());
}

struct MappingCase {
  const char* keyLineName;
  void (KeyLine::*operation)();
  SerialLine line;
  bool on;
};

TEST_F(KeyLineTest, KeyAndPttGoToTheirLinesForEitherKeyLine) {
  const MappingCase cases[] = {
      {"RTS", &KeyLine::keyDown, SerialLine::Rts, true},
      {"RTS", &KeyLine::keyUp, SerialLine::Rts, false},
      {"RTS", &KeyLine::pttAssert, SerialLine::Dtr, true},
      {"RTS", &KeyLine::pttRelease, SerialLine::Dtr, false},
      {"DTR", &KeyLine::keyDown, SerialLine::Dtr, true},
      {"DTR", &KeyLine::keyUp, SerialLine::Dtr, false},
      {"DTR", &KeyLine::pttAssert, SerialLine::Rts, true},
      {"DTR", &KeyLine::pttRelease, SerialLine::Rts, false},
  };
  keyLine.chooseKeyPort("COM3");
  for (const auto& c : cases) {
    keyLine.chooseKeyLine(c.keyLineName);
    ports.clearEvents();
    (keyLine.*c.operation)();
    const auto events = ports.lineEvents();
    ASSERT_EQ(events.size(), 1u) << c.keyLineName;
    EXPECT_EQ(events[0].port, "COM3");
    EXPECT_EQ(events[0].line, c.line) << c.keyLineName;
    EXPECT_EQ(events[0].on, c.on) << c.keyLineName;
  }
}

TEST_F(KeyLineTest, KeyLineCommandsRelabelStoreAndLeaveTheLinesAlone) {
  keyLine.chooseKeyPort("COM3");
  ports.clearEvents();
  EXPECT_FALSE(keyLine.keyLineChosen());
  keyLine.chooseKeyLine("DTR");
  EXPECT_EQ(portLabel.text(), "COM3 DTR");
  EXPECT_EQ(settings.slotText(slot::KeyLine), "DTR");
  EXPECT_TRUE(keyLine.keyLineChosen());
  EXPECT_TRUE(keyLine.keyLineChecked("DTR"));
  EXPECT_FALSE(keyLine.keyLineChecked("RTS"));
  EXPECT_TRUE(ports.events().empty());
  // A port picked afterwards names the chosen line with two spaces.
  keyLine.chooseKeyPort("COM4");
  EXPECT_EQ(portLabel.text(), "COM4  DTR");
}

TEST_F(KeyLineTest, FailedOpenClosesThePreviousPortFirstAndKeepsLabelAndSlot) {
  keyLine.chooseKeyPort("COM2");
  keyLine.pttAssert();
  keyLine.keyDown();
  ports.refuseOpen("COM4");
  ports.clearEvents();

  keyLine.chooseKeyPort("COM4");
  // Key and PTT dropped on COM2 before it is closed, then COM4 is tried.
  const std::vector<SerialEvent> expected = {
      {Kind::Line, "COM2", SerialLine::Rts, false, true, 0},
      {Kind::Line, "COM2", SerialLine::Dtr, false, true, 0},
      {Kind::Close, "COM2", SerialLine::Rts, false, true, 0},
      {Kind::OpenRefused, "COM4", SerialLine::Rts, false, false, 0},
  };
  EXPECT_EQ(ports.events(), expected);
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"Can't open COM4."});
  EXPECT_EQ(portLabel.text(), "COM2  RTS");
  EXPECT_EQ(settings.slotText(slot::KeyPort), "COM2");
  EXPECT_EQ(keyLine.currentPort(), "COM4");
  EXPECT_EQ(checkedPorts(), std::vector<std::string>{"COM4"});
  EXPECT_FALSE(keyLine.serialOpen());
  EXPECT_NE(keyLine.lastOpenError().find("COM4"), std::string::npos);

  // Nothing is open: the line operations do nothing.
  ports.clearEvents();
  keyLine.keyDown();
  keyLine.pttAssert();
  EXPECT_TRUE(ports.events().empty());
}

TEST_F(KeyLineTest, UsbKeyerKeysThroughWriteDataAndHasNoPttLine) {
  libraries.add("kyrolink", FakeKyrolink::exports());
  keyLine.chooseKeyPort("COM3");  // first: it must be closed before the keyer opens
  ports.clearEvents();
  keyLine.chooseKeyPort(kKyrolPort);
  ASSERT_TRUE(keyLine.usbOpen());
  EXPECT_FALSE(keyLine.serialOpen());
  EXPECT_FALSE(ports.isOpen("COM3"));

  keyLine.pttAssert();  // PTT on a serial line: there is none with the keyer
  keyLine.keyDown();
  keyLine.keyUp();
  keyLine.pttRelease();
  using Call = FakeKyrolink::Call;
  const std::vector<Call> expected = {{"open", 0}, {"write", 3, 0, 0xFE}, {"write", 3, 0, 0xFF}};
  EXPECT_EQ(FakeKyrolink::recorded(), expected);
  EXPECT_EQ(ports.lineEvents().size(), 2u);  // only COM3's drop before its close

  keyLine.chooseKeyLine("RTS");
  EXPECT_EQ(portLabel.text(), "KYROL RTS");
}

struct KyrolinkFailure {
  const char* name;
  bool installed;
  const char* missingExport;  // nullptr: all three present
  std::int32_t openResult;
  bool expectOpenCalled;
};

TEST_F(KeyLineTest, KyrolinkFailuresShowTheMessageClearThePortAndNeverCallABrokenLibrary) {
  const KyrolinkFailure cases[] = {
      {"no library", false, nullptr, 0, false},
      {"no kyrolinkOpen", true, "kyrolinkOpen", 0, false},
      {"no kyrolinkClose", true, "kyrolinkClose", 0, false},
      {"no kyrolinkWriteData", true, "kyrolinkWriteData", 0, false},
      {"no keyer attached", true, nullptr, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::KeyLineFixture f;
    FakeKyrolink::reset(c.openResult);
    if (c.installed) {
      auto exports = FakeKyrolink::exports();
      if (c.missingExport != nullptr) exports.erase(c.missingExport);
      f.libraries.add("kyrolink", exports);
    }
    f.keyLine.chooseKeyPort("COM2");  // open before
    f.keyLine.chooseKeyPort(kKyrolPort);

    EXPECT_EQ(f.shownTexts(), std::vector<std::string>{std::string(KeyLine::kKyrolinkNotFound)});
    EXPECT_EQ(f.portLabel.text(), "");
    EXPECT_EQ(f.keyLine.currentPort(), "");
    EXPECT_EQ(f.settings.slotText(slot::KeyPort), "COM2");
    for (const std::string& port : allPorts()) EXPECT_FALSE(f.keyLine.portChecked(port)) << port;
    EXPECT_FALSE(f.keyLine.usbOpen());
    EXPECT_FALSE(f.ports.isOpen("COM2"));
    EXPECT_FALSE(f.keyLine.lastOpenError().empty());
    EXPECT_EQ(f.libraries.loadedNow(), 0);
    const std::vector<FakeKyrolink::Call> expectedCalls =
        c.expectOpenCalled ? std::vector<FakeKyrolink::Call>{{"open", 0}}
                           : std::vector<FakeKyrolink::Call>{};
    EXPECT_EQ(FakeKyrolink::recorded(), expectedCalls);
    f.keyLine.keyDown();
    EXPECT_EQ(FakeKyrolink::recorded().size(), expectedCalls.size());
  }
}

TEST_F(KeyLineTest, ClosingTheKeyerKeysUpClosesItAndFreesTheLibraryEveryTime) {
  libraries.add("kyrolink", FakeKyrolink::exports());
  keyLine.chooseKeyPort(kKyrolPort);
  keyLine.keyDown();
  keyLine.chooseKeyPort("COM1");  // the keyer goes first
  EXPECT_EQ(libraries.loadedNow(), 0);
  keyLine.chooseKeyPort(kKyrolPort);  // loaded again for the new open
  EXPECT_EQ(libraries.loads(), 2);
  keyLine.keyDown();
  keyLine.close();  // shut-down
  EXPECT_EQ(libraries.loadedNow(), 0);
  EXPECT_FALSE(keyLine.usbOpen());
  using Call = FakeKyrolink::Call;
  const std::vector<Call> expected = {
      {"open", 0}, {"write", 3, 0, 0xFE}, {"write", 3, 0, 0xFF}, {"close", 3},
      {"open", 0}, {"write", 3, 0, 0xFE}, {"write", 3, 0, 0xFF}, {"close", 3}};
  EXPECT_EQ(FakeKyrolink::recorded(), expected);
  keyLine.keyUp();  // nothing open any more
  EXPECT_EQ(FakeKyrolink::recorded().size(), expected.size());
}

TEST_F(KeyLineTest, ShutDownDropsKeyAndPttBeforeClosingTheSerialPort) {
  keyLine.setKeyLine("DTR");
  keyLine.setCurrentPort("COM5");  // as start-up applies the settings
  ASSERT_TRUE(keyLine.openKeyPort());
  keyLine.keyDown();
  keyLine.pttAssert();
  EXPECT_TRUE(ports.level("COM5", SerialLine::Dtr));
  EXPECT_TRUE(ports.level("COM5", SerialLine::Rts));
  ports.clearEvents();
  keyLine.close();
  const std::vector<SerialEvent> expected = {
      {Kind::Line, "COM5", SerialLine::Rts, false, true, 0},
      {Kind::Line, "COM5", SerialLine::Dtr, false, true, 0},
      {Kind::Close, "COM5", SerialLine::Rts, false, true, 0},
  };
  EXPECT_EQ(ports.events(), expected);
  EXPECT_FALSE(keyLine.serialOpen());
}

TEST_F(KeyLineTest, OnlyComAndKyrolPortsOpen) {
  for (const char* port : {"", "COM0", "COM16", "com3", "COM03", "/dev/ttyUSB0", "LPT1"}) {
    keyLine.setCurrentPort(port);
    EXPECT_FALSE(keyLine.openKeyPort()) << port;
  }
  EXPECT_TRUE(ports.events().empty());
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(KeyLineTest, HamLogPttReplacesThePttLineAndFallsBackToItWhenHamLogIsMissing) {
  std::vector<bool> hamLogCalls;
  bool hamLogFound = true;
  keyLine.setHamLogPtt([&](bool on) {
    hamLogCalls.push_back(on);
    return hamLogFound;
  });
  keyLine.chooseKeyPort("COM1");  // key on RTS, PTT line DTR
  keyLine.setPttControl(PttControl::HamLog);
  ports.clearEvents();

  keyLine.pttAssert();
  keyLine.keyDown();
  keyLine.pttRelease();
  EXPECT_EQ(hamLogCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(keyLine.pttAssertSent());
  ASSERT_EQ(ports.lineEvents().size(), 1u);  // only the key
  EXPECT_EQ(ports.lineEvents()[0].line, SerialLine::Rts);

  // HamLog gone: nothing reaches the radio for PTT on, and the caller can tell; PTT off still
  // clears the serial PTT line.
  hamLogFound = false;
  ports.clearEvents();
  keyLine.pttAssert();
  EXPECT_FALSE(keyLine.pttAssertSent());
  EXPECT_TRUE(ports.events().empty());
  keyLine.pttRelease();
  const auto events = ports.lineEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].line, SerialLine::Dtr);
  EXPECT_FALSE(events[0].on);

  // Shut-down while HamLog holds PTT: HamLog is told to drop it, once.
  hamLogFound = true;
  hamLogCalls.clear();
  keyLine.pttAssert();
  keyLine.close();
  keyLine.close();
  EXPECT_EQ(hamLogCalls, (std::vector<bool>{true, false}));

  // Without a HamLog link wired at all, PTT through HamLog is never sent.
  keyLine.setHamLogPtt(nullptr);
  keyLine.pttAssert();
  EXPECT_FALSE(keyLine.pttAssertSent());
}

TEST_F(KeyLineTest, AFailingLineIsKeptButDoesNotStopKeying) {
  ports.refuseLines("COM6");
  keyLine.chooseKeyPort("COM6");  // opens, but its lines refuse
  EXPECT_TRUE(keyLine.serialOpen());
  EXPECT_FALSE(keyLine.lastLineOk());
  keyLine.keyDown();
  keyLine.keyUp();
  EXPECT_FALSE(keyLine.lastLineOk());
  EXPECT_EQ(ports.lineEvents().size(), 4u);  // two at the open, then both key calls tried
}

// The operator may change the key line or the PTT control while a character is on the air.
// Whatever was raised must come down again at the next key up and PTT release: a line left
// high keys the transmitter until the port closes.
struct SwitchCase {
  const char* name;
  bool withPtt;
  const char* fromLine;
  const char* toLine;
};

TEST_F(KeyLineTest, ChangingTheKeyLineMidElementStillLiftsTheLineThatWasKeyed) {
  const SwitchCase cases[] = {
      {"RTS to DTR, no PTT", false, "RTS", "DTR"},
      {"DTR to RTS, no PTT", false, "DTR", "RTS"},
      {"RTS to DTR with PTT", true, "RTS", "DTR"},
      {"DTR to RTS with PTT", true, "DTR", "RTS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::KeyLineFixture f;
    f.keyLine.chooseKeyLine(c.fromLine);
    f.keyLine.chooseKeyPort("COM3");
    if (c.withPtt) f.keyLine.pttAssert();
    f.keyLine.keyDown();
    f.keyLine.chooseKeyLine(c.toLine);
    f.keyLine.keyUp();
    if (!c.withPtt) {
      EXPECT_FALSE(f.ports.level("COM3", SerialLine::Rts));
      EXPECT_FALSE(f.ports.level("COM3", SerialLine::Dtr));
    }
    // The next element keys the new line.
    f.keyLine.keyDown();
    const SerialLine newKey = std::string(c.toLine) == "DTR" ? SerialLine::Dtr : SerialLine::Rts;
    EXPECT_TRUE(f.ports.level("COM3", newKey));
    f.keyLine.keyUp();
    if (c.withPtt) f.keyLine.pttRelease();
    EXPECT_FALSE(f.ports.level("COM3", SerialLine::Rts));
    EXPECT_FALSE(f.ports.level("COM3", SerialLine::Dtr));
  }
}

TEST_F(KeyLineTest, PttIsReleasedWhereItWasAssertedWhenTheControlChangesMeanwhile) {
  std::vector<bool> hamLogCalls;
  keyLine.setHamLogPtt([&](bool on) {
    hamLogCalls.push_back(on);
    return true;
  });
  keyLine.chooseKeyPort("COM1");  // key RTS, PTT DTR

  // On the serial line, then handed to HamLog: the serial PTT line still drops.
  keyLine.pttAssert();
  ASSERT_TRUE(ports.level("COM1", SerialLine::Dtr));
  keyLine.setPttControl(PttControl::HamLog);
  keyLine.pttRelease();
  EXPECT_FALSE(ports.level("COM1", SerialLine::Dtr));

  // Through HamLog, then back to the serial line: HamLog is still told to drop it.
  hamLogCalls.clear();
  keyLine.pttAssert();
  keyLine.setPttControl(PttControl::SerialLine);
  keyLine.pttRelease();
  EXPECT_EQ(hamLogCalls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ports.level("COM1", SerialLine::Dtr));
  // And it is not told again at shut-down.
  hamLogCalls.clear();
  keyLine.close();
  EXPECT_TRUE(hamLogCalls.empty());
}

// A keyer that refuses a report leaves its key in doubt, and kyrolink then refuses its id
// until it is closed. The key line brings the key up by every path left: the id once more,
// then a connection of its own; and says whether the keyer may still be keyed.
struct RefusalCase {
  const char* name;
  const char* keying;  // D key down, U key up; then the key line is closed
  int refusedWrite;    // the FakeKyrolink write refused, counted from 0
  bool gone;           // the keyer is gone after the refusal (opens fail)
  std::vector<FakeKyrolink::Call> calls;
  bool keyedAfterwards;  // mayStillBeKeyed() once closed
};

TEST_F(KeyLineTest, ARefusedReportBringsTheKeyUpByEveryPathLeftAndTellsTheTruth) {
  using Call = FakeKyrolink::Call;
  const Call open{"open", 0}, close{"close", 3}, down{"write", 3, 0, 0xFE}, up{"write", 3, 0, 0xFF};
  const RefusalCase cases[] = {
      {"key up refused, keyer answers again",
       "DU",
       1,
       false,
       {open, down, up, up, close, open, up, up, close},
       false},
      {"key up refused, keyer gone", "DU", 1, true, {open, down, up, up, close, open, open}, true},
      {"key down refused, keyer answers again",
       "DU",
       0,
       false,
       {open, down, up, close, open, up, up, up, close},
       false},
      {"key down refused, keyer gone", "DU", 0, true, {open, down, up, close, open, open}, true},
      {"closed while keyed, key up refused",
       "D",
       1,
       false,
       {open, down, up, close, open, up, close},
       false},
      {"closed while keyed, key up refused, keyer gone",
       "D",
       1,
       true,
       {open, down, up, close, open},
       true},
      // The key was already up: the key up that closing adds only makes sure of it.
      {"key up at close refused after a key up",
       "DU",
       2,
       true,
       {open, down, up, up, close, open},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::KeyLineFixture f;
    f.libraries.add("kyrolink", FakeKyrolink::exports());
    ASSERT_TRUE(f.keyLine.chooseKeyPort(kKyrolPort));
    FakeKyrolink::refuseWrite(c.refusedWrite, c.gone);
    for (const char* k = c.keying; *k != 0; ++k)
      *k == 'D' ? f.keyLine.keyDown() : f.keyLine.keyUp();
    EXPECT_EQ(f.keyLine.close(), !c.keyedAfterwards);
    EXPECT_EQ(f.keyLine.mayStillBeKeyed(), c.keyedAfterwards);
    EXPECT_EQ(FakeKyrolink::recorded(), c.calls);
    EXPECT_EQ(f.libraries.loadedNow(), 0);
  }
}

TEST_F(KeyLineTest, AKeyerThatAnswersAgainKeysOnThroughItsFreshConnection) {
  libraries.add("kyrolink", FakeKyrolink::exports());
  ASSERT_TRUE(keyLine.chooseKeyPort(kKyrolPort));
  FakeKyrolink::refuseWrite(1, false);
  keyLine.keyDown();
  keyLine.keyUp();  // refused, then taken by a fresh connection
  EXPECT_FALSE(keyLine.lastLineOk());
  EXPECT_FALSE(keyLine.mayStillBeKeyed());
  keyLine.keyDown();
  EXPECT_TRUE(keyLine.lastLineOk());
  EXPECT_TRUE(keyLine.mayStillBeKeyed());  // it is keyed: the key is down
  keyLine.keyUp();
  EXPECT_FALSE(keyLine.mayStillBeKeyed());
}

TEST_F(KeyLineTest, ASerialLineThatWentUpAndWillNotComeDownIsReported) {
  keyLine.chooseKeyPort("COM3");  // key RTS, PTT DTR
  keyLine.keyDown();
  keyLine.pttAssert();
  ports.refuseLines("COM3");
  ports.clearEvents();
  keyLine.keyUp();
  EXPECT_EQ(ports.lineEvents().size(), 2u);  // tried twice
  EXPECT_TRUE(keyLine.mayStillBeKeyed());
  EXPECT_FALSE(keyLine.close());
  EXPECT_TRUE(keyLine.mayStillBeKeyed());

  // Lines that never went up: a port that refuses them from the start keyed nothing.
  testing::KeyLineFixture f;
  f.ports.refuseLines("COM4");
  f.keyLine.chooseKeyPort("COM4");
  f.keyLine.keyDown();
  f.keyLine.pttAssert();
  f.keyLine.keyUp();
  f.keyLine.pttRelease();
  EXPECT_FALSE(f.keyLine.mayStillBeKeyed());
  EXPECT_TRUE(f.keyLine.close());
}

}  // namespace
}  // namespace sparkwheel

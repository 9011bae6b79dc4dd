// The console with what a settings file starts running: the key port, capture with its thread
// and the keying timer. A second file keeps them and says so in its slots; typed text is keyed
// on the port; closing the window stops everything in its order.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/ids.h"
#include "console/support/console_rig.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using testing::ConsoleRig;

// The QSO copy at close (position 4), the rest as a new console has them.
constexpr std::string_view kQsoCopyOptions = "NMNNP1123NN5001218HNNA";

TEST(ConsoleRunning, ASecondFileKeepsThePortAndCaptureAndRewritesTheirSlots) {
  ConsoleRig rig;
  rig.start();
  rig.open(rig.writeSettings(
      "a.spwl",
      {{slot::KeyPort, "COM3"}, {slot::KeyLine, "DTR"}, {slot::SoundChannel, "LeftTone"}}));
  ASSERT_TRUE(rig.ports.isOpen("COM3"));
  ASSERT_TRUE(rig.audio.running());
  EXPECT_FALSE(rig.view->document().isModified());

  rig.open(rig.writeSettings("b.spwl", {{slot::MacroText1, "FROM B"},
                                        {slot::KeyPort, "COM5"},
                                        {slot::KeyLine, "RTS"},
                                        {slot::SoundChannel, "RightTone"}}));
  CSparkwheelView& view = *rig.view;
  CSparkwheelDoc& doc = view.document();
  EXPECT_EQ(doc.slotText(slot::KeyPort), "COM3");
  EXPECT_EQ(doc.slotText(slot::KeyLine), "DTR");
  EXPECT_EQ(doc.slotText(slot::SoundChannel), "LeftTone");
  EXPECT_TRUE(doc.isModified());
  EXPECT_FALSE(rig.ports.isOpen("COM5"));
  EXPECT_EQ(rig.c.portLabel.text(), "COM3 DTR");
  EXPECT_EQ(view.station().soundCapture().channel(), SoundChannel::Left);
  // The rest of the second file is in force.
  EXPECT_EQ(view.macro(1).text, "FROM B");
  EXPECT_EQ(view.station().settingsFileTitle(), " (b.spwl)");
}

TEST(ConsoleRunning, TheSoundMenuStartsCaptureOnItsChannelAndTicksIt) {
  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  EXPECT_FALSE(view.commandChecked(ids::kSoundRight));
  EXPECT_TRUE(view.onCommand(ids::kSoundRight));
  EXPECT_TRUE(rig.audio.running());
  EXPECT_TRUE(view.commandChecked(ids::kSoundRight));
  EXPECT_FALSE(view.commandChecked(ids::kSoundLeft));
  EXPECT_EQ(view.document().slotText(slot::SoundChannel), "RightTone");
  EXPECT_EQ(rig.form.visible(ids::kHighScaleLabel), true);
}

TEST(ConsoleRunning, KeysTypedTextAndClosesInOrder) {
  ConsoleRig rig;
  rig.form.setWindowRect({120, 80, 1027, 479});
  rig.start(rig.writeSettings("station.spwl", {{slot::KeyPort, "COM3"},
                                               {slot::KeyLine, "RTS"},
                                               {slot::SoundChannel, "RightTone"},
                                               {slot::OptionFlags, std::string(kQsoCopyOptions)}}));
  CSparkwheelView& view = *rig.view;
  ASSERT_TRUE(rig.audio.running());

  // Typed text goes out on the port's key line: a dot at 100/Min is 60 ms.
  rig.ports.clearEvents();
  rig.c.transmitPane.setCaret(-1);
  rig.c.transmitPane.insert("E");
  ASSERT_TRUE(rig.timer.runUntil(
      [&] {
        return view.station().keyingEngine().idle() &&
               view.station().keyingState().sendPosition.load() >= rig.c.transmitPane.length();
      },
      20000));
  std::vector<std::pair<bool, std::int64_t>> rts;
  for (const SerialEvent& e : rig.ports.lineEvents()) {
    if (e.line == SerialLine::Rts && (rts.empty() || rts.back().first != e.on)) {
      rts.push_back({e.on, e.ms});
    }
  }
  ASSERT_GE(rts.size(), 2u);
  EXPECT_TRUE(rts[0].first);
  EXPECT_EQ(rts[1].second - rts[0].second, 60);

  // Close with the key down in the middle of a dash.
  rig.c.transmitPane.insert("T");
  ASSERT_TRUE(rig.timer.runUntil([&] { return rig.ports.level("COM3", SerialLine::Rts); }, 5000));
  rig.c.receivePane.setCaret(-1);
  rig.c.receivePane.insert("CQ DE JA1ABC\r\nK");
  const std::string paneText = rig.c.receivePane.text();

  struct AtCopy {
    bool portOpen = false, captureRunning = false;
    std::size_t profileWrites = 99;
  } atCopy;
  rig.shell.onOpen([&](const std::string&) {
    atCopy = {rig.ports.isOpen("COM3"), rig.audio.running(), rig.profile.writes().size()};
  });
  view.OnDestroy();

  // The QSO copy came first, while everything still ran, and holds the receive text.
  ASSERT_EQ(rig.shell.opened().size(), 1u);
  const std::string copy = rig.shell.opened()[0];
  EXPECT_EQ(copy, view.qsoCopyPath());
  EXPECT_EQ(std::filesystem::path(copy).parent_path(), rig.folder.path);
  EXPECT_EQ(std::filesystem::path(copy).filename().string().rfind("qsocopy", 0), 0u);
  std::string expected = paneText;
  for (char& c : expected) c = c == '\r' ? '\n' : c;
  EXPECT_EQ(testing::readFile(copy), expected + "\n");
  EXPECT_TRUE(atCopy.portOpen);
  EXPECT_TRUE(atCopy.captureRunning);
  EXPECT_EQ(atCopy.profileWrites, 0u);

  using Write = platform::memory::MemoryProfile::Write;
  EXPECT_EQ(rig.profile.writes(), (std::vector<Write>{{"Sparkwheel_Section", "left", 120},
                                                      {"Sparkwheel_Section", "top", 80},
                                                      {"Sparkwheel_Section", "right", 907},
                                                      {"Sparkwheel_Section", "bottom", 399}}));
  // Then the station: key dropped, port closed, capture and the keying timer stopped, the
  // receiver off, no more requests to the UI.
  EXPECT_FALSE(rig.ports.level("COM3", SerialLine::Rts));
  EXPECT_FALSE(rig.ports.isOpen("COM3"));
  EXPECT_FALSE(rig.audio.running());
  EXPECT_EQ(rig.timer.armedCount(), 0);
  EXPECT_FALSE(view.station().receiveShared().receiveEnabled.load());
  EXPECT_TRUE(rig.ui.isShutDown());

  // Once only.
  view.OnDestroy();
  EXPECT_EQ(rig.shell.opened().size(), 1u);
  EXPECT_EQ(rig.profile.writes().size(), 4u);
}

}  // namespace
}  // namespace sparkwheel

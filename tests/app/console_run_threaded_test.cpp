// One whole run of the program: started with a settings file that names a recording played
// as the sound device, the capture thread decodes it into the receive pane while both
// displays draw; text typed into the transmit pane is keyed on a memory serial port with
// the dot's length; closing stops everything and keeps the placement.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextEdit>
#include <chrono>

#include "app/application.h"
#include "app/form_widget.h"
#include "app/main_frame.h"
#include "app/sound_devices.h"
#include "app/support/app_fixture.h"
#include "common/cw_synth.h"
#include "common/keyed_tone.h"
#include "console/sparkwheel_view.h"
#include "platform/qt/qt_profile.h"
#include "platform/sndfile/sndfile_capture.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using sparkwheel::testing::AppHarness;
using sparkwheel::testing::processEventsUntil;
using sparkwheel::testing::TempFolder;
using sparkwheel::testing::writeSettingsFile;

// A clean 20 wpm CQ at 600 Hz, with a little noise.
std::string writeRecording(const std::string& path) {
  MorseTables tables;
  cli::SeededRandom random(7);
  std::vector<float> mix;
  cli::Sending sending;
  sending.text = "CQ CQ DE JA1ZZZ JA1ZZZ K";
  sending.wpm = 20;
  sending.toneHz = 603;
  cli::addSending(mix, tables, sending, 800.0, random);
  cli::addNoise(mix, sending.amplitude, 25.0, random);
  return cli::writeWav(path, mix, 11025, 2);
}

TEST(ConsoleRun, DecodesAReplayedRecordingKeysTypedTextAndClosesCleanly) {
  TempFolder folder;
  const std::string recording = folder.file("cq.wav");
  ASSERT_EQ(writeRecording(recording), "");
  const std::string replayName = SoundDevices::replayEntry("cq.wav");
  SoundDevices audio(nullptr,
                     std::make_unique<platform::sndfile::SndfileCapture>(
                         recording, platform::sndfile::Pacing::Fast),
                     replayName);
  const std::string settings = folder.file("station.spwl");
  writeSettingsFile(settings, {{slot::KeyPort, "COM3"},
                               {slot::KeyLine, "RTS"},
                               {slot::SoundDevice, replayName},
                               {slot::ToneFrequency, "ToneAUTO"},
                               {slot::ThresholdAuto, "ThreON"},
                               {slot::SoundChannel, "LeftTone"},
                               {slot::TxSpeed, "15"}});

  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start(settings));
  auto* receive = h.app().form().controlAs<QTextEdit>(1036);
  ASSERT_TRUE(processEventsUntil([&] { return receive->toPlainText().contains("DE JA1ZZZ"); }))
      << receive->toPlainText().toStdString();
  EXPECT_TRUE(receive->toPlainText().startsWith("RX> "));
  // Both displays drew what the capture thread saw: not one colour all over.
  for (platform::qt::QtDrawingSurface* display :
       {&h.app().form().levelDisplay(), &h.app().form().spectrumDisplay()}) {
    const QImage frame = display->frame();
    ASSERT_FALSE(frame.isNull());
    bool varied = false;
    for (int y = 0; y < frame.height() && !varied; ++y) {
      for (int x = 0; x < frame.width() && !varied; ++x)
        varied = frame.pixel(x, y) != frame.pixel(0, 0);
    }
    EXPECT_TRUE(varied);
  }
  EXPECT_TRUE(h.serialPorts.isOpen("COM3"));

  // "e" is typed, shown as "E" and keyed: one dot of 60 ms at 100 characters a minute.
  auto* transmit = h.app().form().controlAs<QTextEdit>(1037);
  QApplication::setActiveWindow(&h.app().frame());
  transmit->setFocus();
  transmit->moveCursor(QTextCursor::End);
  h.serialPorts.clearEvents();
  QTest::keyClicks(transmit, "e");
  EXPECT_EQ(transmit->toPlainText(), "TX> E");
  const auto keyEdges = [&] {
    std::vector<SerialEvent> edges;
    for (const SerialEvent& e : h.serialPorts.lineEvents()) {
      if (e.line == SerialLine::Rts) edges.push_back(e);
    }
    return edges;
  };
  ASSERT_TRUE(processEventsUntil([&] {
    const auto edges = keyEdges();
    return edges.size() >= 2 && !edges.back().on;
  }));
  const std::vector<SerialEvent> edges = keyEdges();
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_TRUE(edges[0].on);
  // A mark is never shorter than its length; a loaded machine may make it longer.
  const std::int64_t mark = edges[1].ms - edges[0].ms;
  EXPECT_GE(mark, 59);
  EXPECT_LT(mark, 1000);
  // The sent letter is echoed into the receive pane.
  EXPECT_TRUE(processEventsUntil([&] { return receive->toPlainText().contains("TX> E"); }))
      << receive->toPlainText().toStdString();

  h.app().frame().move(22, 33);
  EXPECT_TRUE(h.close());
  EXPECT_FALSE(h.serialPorts.isOpen("COM3"));
  EXPECT_FALSE(h.serialPorts.level("COM3", SerialLine::Rts));
  platform::qt::QtProfile profile(h.profilePath);
  EXPECT_EQ(profile.readInt("Sparkwheel_Section", "left", 0), 22);
  EXPECT_EQ(profile.readInt("Sparkwheel_Section", "top", 0), 33);
}

}  // namespace
}  // namespace sparkwheel::app

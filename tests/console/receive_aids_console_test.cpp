// The receive aids on the console: the Sound menu's ticked "Receive aids" item flips the
// option string in force and keeps it in the settings, and the "Input vol." slider shows what
// the automatic input level chose without that counting as the operator's move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/ids.h"
#include "console/support/console_rig.h"
#include "receive/signal_chain.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;

TEST(ConsoleReceiveAids, TheMenuItemFlipsTheOptionInForceAndStoresIt) {
  struct Case {
    const char* name;
    std::string fileOptions;  // empty: a new console's
    bool onAtStart;
    std::string afterOneChoice;
  };
  const std::vector<Case> cases{
      {"NewConsole", "", true, "NMNNN1123NN5001218NNNN"},
      {"OldFile", "SMSNP2233SN5001218HHCN", false, "SMSNP2233SN5001218HHCA"},
      // A string too short to hold the position is completed from the defaults first.
      {"ShortFile", "SMSNP2233SN50012", false, "SMSNP2233SN5001218NNNA"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleRig rig;
    if (k.fileOptions.empty()) {
      rig.start();
    } else {
      rig.start(rig.writeSettings("aids.spwl", {{slot::OptionFlags, k.fileOptions}}));
    }
    CSparkwheelView& view = *rig.view;
    Station& station = view.station();
    ASSERT_EQ(view.commandChecked(ids::kSoundReceiveAids), k.onAtStart);
    ASSERT_EQ(station.signalChain().receiveAids(), k.onAtStart);
    rig.c.transmitPane.setCaret(-1);
    rig.c.transmitPane.insert("CQ");
    const std::string transmitText = rig.c.transmitPane.text();

    EXPECT_TRUE(view.onCommand(ids::kSoundReceiveAids));
    EXPECT_EQ(station.optionString(), k.afterOneChoice);
    EXPECT_EQ(view.document().slotText(slot::OptionFlags), k.afterOneChoice);
    // As any stored setting: an untitled console never applied does not ask to be saved.
    EXPECT_EQ(view.document().isModified(), !k.fileOptions.empty());
    EXPECT_EQ(view.commandChecked(ids::kSoundReceiveAids), !k.onAtStart);
    EXPECT_EQ(station.signalChain().receiveAids(), !k.onAtStart);
    EXPECT_EQ(station.captureChain().acquisition().on(), !k.onAtStart);
    // Only the one position changed: the panes are not started again, as a new font would.
    EXPECT_EQ(rig.c.transmitPane.text(), transmitText);

    EXPECT_TRUE(view.onCommand(ids::kSoundReceiveAids));
    EXPECT_EQ(view.commandChecked(ids::kSoundReceiveAids), k.onAtStart);
    EXPECT_EQ(station.signalChain().receiveAids(), k.onAtStart);
    EXPECT_TRUE(OptionString(view.document().slotText(slot::OptionFlags)).receiveAids() ==
                k.onAtStart);
  }
}

// A steady 700 Hz tone, phase continuous from block to block, in both channels.
class SteadyTone {
 public:
  void feed(SignalChain& chain, double peakDbfs, int blocks) {
    const double amplitude = 32767.0 * std::pow(10.0, peakDbfs / 20.0);
    std::vector<std::int16_t> frames(2 * kBlockFrames);
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < kBlockFrames; ++i, ++n_) {
        const auto s = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * M_PI * 700.0 * n_ / 11025.0)));
        frames[static_cast<std::size_t>(2 * i)] = frames[static_cast<std::size_t>(2 * i + 1)] = s;
      }
      chain.processBlock(frames.data(), SoundChannel::Right);
    }
  }

 private:
  long n_ = 0;
};

TEST(ConsoleReceiveAids, TheInputVolumeSliderFollowsTheAutomaticLevelUntilTheOperatorMovesIt) {
  ConsoleRig rig;
  rig.start(rig.writeSettings("level.spwl", {{slot::InputVolume, "6"}}));
  CSparkwheelView& view = *rig.view;
  SignalChain& chain = view.station().signalChain();
  ASSERT_TRUE(chain.autoInputLevel());
  ASSERT_EQ(rig.c.inputVolume.position(), 6);
  const std::string stored = view.document().serialize();
  SteadyTone tone;

  // A quiet input is raised some 10 dB, which NR2 makes 40 dB of tick level: the slider's
  // top. A hot one is lowered almost 30 dB: past its bottom.
  tone.feed(chain, -40, 40);
  EXPECT_EQ(rig.c.inputVolume.position(), 11);
  tone.feed(chain, -1, 40);
  EXPECT_EQ(rig.c.inputVolume.position(), 1);
  // None of that was the operator's: the level stays automatic, nothing is stored and the
  // operator's gain waits for the aids to go off.
  EXPECT_TRUE(chain.autoInputLevel());
  EXPECT_EQ(view.document().serialize(), stored);
  EXPECT_DOUBLE_EQ(chain.analysisGain(), inputGainForPosition(6));

  // The aids off: the reference chain's gain is the operator's, and the slider shows it.
  ASSERT_TRUE(view.onCommand(ids::kSoundReceiveAids));
  EXPECT_EQ(rig.c.inputVolume.position(), 6);
  tone.feed(chain, -40, 20);
  EXPECT_EQ(rig.c.inputVolume.position(), 6);
  ASSERT_TRUE(view.onCommand(ids::kSoundReceiveAids));
  tone.feed(chain, -40, 40);
  EXPECT_EQ(rig.c.inputVolume.position(), 11);

  // Moved by hand: the automatic level is off and the slider stays where the operator put it.
  rig.c.inputVolume.setPosition(4);
  view.onScroll({ids::kInputVolumeSlider});
  EXPECT_FALSE(chain.autoInputLevel());
  tone.feed(chain, -1, 40);
  EXPECT_EQ(rig.c.inputVolume.position(), 4);
  EXPECT_EQ(view.document().slotText(slot::InputVolume), "4");
}

}  // namespace
}  // namespace sparkwheel

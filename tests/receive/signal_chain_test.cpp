// processBlock end to end with a recording decoder: channel, levels of real tones, silence,
// the gain, the window tails across blocks, and the filter boxes with their settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "receive/signal_chain.h"
#include "receive/support/signal_fakes.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using platform::memory::MemoryCheckBox;
using platform::memory::MemoryTrackBar;
using test_support::RecordingSettings;
using test_support::RecordingTickSink;
using test_support::stereoBlock;

// A sine at block-spectrum bin `bin` (exactly the centre of tick bin bin / 2 when bin is even).
auto tone(double amplitude, int bin, int offset = 0) {
  return [=](int i) {
    return std::lround(amplitude * std::sin(2 * M_PI * bin / 512.0 * (i + offset)));
  };
}
auto silence() {
  return [](int) { return 0; };
}

// The signal conditioning alone, its levels recorded tick by tick instead of decoded: the
// per-tick numbers are what these tests check, and a decoder would only hide them.
struct Chain {
  MemoryCheckBox nr1, nr2, qrm;
  MemoryTrackBar volume;
  RecordingSettings settings;
  RecordingTickSink sink;
  SignalChain chain{controls(), &settings, sink};

  SignalChainControls controls() {
    SignalChainControls c;
    c.nr1 = &nr1;
    c.nr2 = &nr2;
    c.qrm = &qrm;
    c.inputVolume = &volume;
    return c;
  }
  // Runs `blocks` blocks of a continuous signal on the given channel; returns the last
  // block's 32 levels.
  template <class F>
  std::vector<int> run(F signal, int blocks = 3, SoundChannel ch = SoundChannel::Left) {
    for (int b = 0; b < blocks; ++b) {
      auto frames = stereoBlock([&](int i) { return signal(b * 1024 + i); }, silence());
      if (ch == SoundChannel::Right) {
        frames = stereoBlock(silence(), [&](int i) { return signal(b * 1024 + i); });
      }
      chain.processBlock(frames.data(), ch);
    }
    return {sink.levels.end() - 32, sink.levels.end()};
  }
};

TEST(SignalChain, SilenceClampsEveryTickToTheFloor) {
  for (NoiseMode mode : {NoiseMode::Off, NoiseMode::Nr1, NoiseMode::Nr2}) {
    Chain c;
    c.chain.applyNoiseFilterSetting(mode == NoiseMode::Off   ? "NoiseOFF"
                                    : mode == NoiseMode::Nr1 ? "NoiseON1"
                                                             : "NoiseON2");
    c.run(silence(), 2);
    ASSERT_EQ(c.sink.levels.size(), 64u);
    for (int level : c.sink.levels) EXPECT_EQ(level, -90);
    for (int t : c.sink.thresholds) EXPECT_EQ(t, -45);
  }
}

TEST(SignalChain, APureToneInItsBinReadsTheExpectedLevel) {
  // NR off: a tone of amplitude A at a bin centre reads A / 2 times the sum of the 256-point
  // window (0.54 * 256 less a little, ~138.2): 16384 gives 0.135 of full scale, -17.4 dB,
  // truncated -17; 1000 gives -41.6, so -41.
  // NR1 and NR2 square the amplitude once and twice (A^2 / 2 / 768 each time): about -45.4
  // and -53.3 dB for A = 1000, less what the median shaves off the peaks and v[0] := 0 takes,
  // so within a dB of the estimate.
  struct Case {
    const char* mode;
    double amplitude;
    double estimate;
    double tolerance;
  };
  for (const Case& k : {Case{"NoiseOFF", 16384, -17, 0}, Case{"NoiseOFF", 1000, -41, 0},
                        Case{"NoiseON1", 1000, -45.4, 1}, Case{"NoiseON2", 1000, -53.3, 1}}) {
    Chain c;
    c.chain.applyNoiseFilterSetting(k.mode);
    const auto levels = c.run(tone(k.amplitude, 28));
    for (int level : levels) {
      EXPECT_NEAR(level, k.estimate, k.tolerance) << k.mode << " " << k.amplitude;
    }
    // A steady tone reads the same in every tick.
    EXPECT_EQ(*std::min_element(levels.begin(), levels.end()),
              *std::max_element(levels.begin(), levels.end()));
  }
}

TEST(SignalChain, ReadsOnlyTheChosenChannel) {
  Chain c;
  c.chain.applyNoiseFilterSetting("NoiseOFF");
  const auto right = c.run(tone(16384, 28), 3, SoundChannel::Right);
  EXPECT_EQ(right.back(), -17);
  const auto left = c.run(silence(), 3, SoundChannel::Left);  // the tone stays on the right
  EXPECT_EQ(left.back(), -90);
  const auto before = c.sink.levels.size();
  const auto frames = stereoBlock(tone(16384, 28), tone(16384, 28));
  c.chain.processBlock(frames.data(), SoundChannel::None);
  EXPECT_EQ(c.sink.levels.size(), before) << "no channel chosen: nothing analysed";
}

TEST(SignalChain, InputGainShiftsEveryLevelByItsDecibels) {
  // Position 11 is x100 (+40 dB), position 1 is /40 (-32 dB); the gain sits in the window,
  // after the noise reduction, so it is linear in every mode.
  struct Case {
    const char* mode;
    double amplitude;
    int position, shift;
  };
  for (const Case& k : {Case{"NoiseOFF", 100, 11, 40}, Case{"NoiseOFF", 16384, 1, -32},
                        Case{"NoiseON2", 1000, 11, 40}}) {
    Chain base, gained;
    base.chain.applyNoiseFilterSetting(k.mode);
    gained.chain.applyNoiseFilterSetting(k.mode);
    gained.chain.inputVolumeMoved(k.position);
    const int a = base.run(tone(k.amplitude, 28)).back();
    const int b = gained.run(tone(k.amplitude, 28)).back();
    EXPECT_NEAR(b - a, k.shift, 1) << k.mode << " " << a << " -> " << b;
    EXPECT_EQ(gained.settings.slotText(slot::InputVolume), std::to_string(k.position));
  }
}

TEST(SignalChain, GainTableAndItsSetting) {
  const double gains[] = {0.025, 0.05, 0.1, 0.3, 0.7, 1.0, 7.0, 15.0, 30.0, 60.0, 100.0};
  for (int p = 1; p <= 11; ++p) EXPECT_EQ(inputGainForPosition(p), gains[p - 1]) << p;
  EXPECT_EQ(inputGainForPosition(0), 1.0);
  EXPECT_EQ(inputGainForPosition(12), 1.0);

  Chain c;
  c.volume.setRange(1, 11);
  c.volume.setPosition(6);
  c.chain.applyInputVolumeSetting("9");
  EXPECT_EQ(c.chain.analysisGain(), 30.0);
  EXPECT_EQ(c.volume.position(), 9);
  for (std::string_view other : {"", "0", "12", "x", "3.5"}) {
    c.chain.applyInputVolumeSetting("9");
    c.chain.applyInputVolumeSetting(other);
    EXPECT_EQ(c.chain.analysisGain(), 1.0) << other;
    EXPECT_EQ(c.volume.position(), 9) << "the slider is left as it is";
  }
  EXPECT_TRUE(c.settings.writes.empty());
}

TEST(SignalChain, TheLastSamplesOfABlockAreAnalysedInTheNextOne) {
  // A short burst at positions 1004..1015 lies after the last window of its block (window 31
  // ends at 1003), and inside the first 256 samples of windows 1..8 of the next block.
  Chain c;
  c.chain.applyNoiseFilterSetting("NoiseOFF");
  c.chain.toneLevel().setThreshold(0);
  auto burst = [](int i) {
    const int p = i % 1024;
    return (i < 1024 && p >= 1004 && p < 1016) ? 20000 * ((p % 2) ? 1 : -1) : 0;
  };
  c.run(burst, 2);
  ASSERT_EQ(c.sink.levels.size(), 64u);
  for (int t = 0; t < 32; ++t) EXPECT_EQ(c.sink.levels[static_cast<std::size_t>(t)], -90) << t;
  // Threshold 0 keeps the second lowest of the last nine raw levels, which leaves the floor
  // only while at most one of them is quiet: with windows 1..8 loud that is at 8 and 9.
  for (int t = 0; t < 32; ++t) {
    const int level = c.sink.levels[static_cast<std::size_t>(32 + t)];
    if (t == 8 || t == 9) {
      EXPECT_GT(level, -90);
    } else {
      EXPECT_EQ(level, -90) << t;
    }
  }
}

TEST(SignalChain, QrmCombKeepsTheToneAndPullsNeighboursDown) {
  // Tone bin 28; the neighbours three bins away leak into the tone's tick bin, and the comb,
  // tuned to the tone's period, takes them well down.
  struct Case {
    int bin;
    int minDrop, maxDrop;
  };
  for (const Case& k : {Case{28, 0, 1}, Case{25, 10, 90}, Case{31, 10, 90}}) {
    Chain off, on;
    off.chain.applyNoiseFilterSetting("NoiseOFF");
    on.chain.applyNoiseFilterSetting("NoiseOFF");
    on.chain.qrmClicked(true);
    const int without = off.run(tone(8000, k.bin)).back();
    const int with = on.run(tone(8000, k.bin)).back();
    EXPECT_GE(without - with, k.minDrop) << k.bin << ": " << without << " -> " << with;
    EXPECT_LE(without - with, k.maxDrop) << k.bin << ": " << without << " -> " << with;
  }
}

TEST(SignalChain, FilterBoxesExcludeEachOtherAndStoreTheirWords) {
  struct Step {
    void (SignalChain::*click)(bool);
    bool ticked;
    NoiseMode mode;
    bool nr1, nr2;
    int slot;
    const char* word;
  };
  const Step steps[] = {
      {&SignalChain::nr1Clicked, true, NoiseMode::Nr1, true, false, 40, "NoiseON1"},
      {&SignalChain::nr2Clicked, true, NoiseMode::Nr2, false, true, 40, "NoiseON2"},
      {&SignalChain::nr2Clicked, false, NoiseMode::Off, false, false, 40, "NoiseOFF"},
      {&SignalChain::nr1Clicked, true, NoiseMode::Nr1, true, false, 40, "NoiseON1"},
      {&SignalChain::nr1Clicked, false, NoiseMode::Off, false, false, 40, "NoiseOFF"},
  };
  Chain c;
  EXPECT_EQ(c.chain.noiseMode(), NoiseMode::Nr2) << "NR2 by default";
  for (const Step& s : steps) {
    (c.chain.*s.click)(s.ticked);
    EXPECT_EQ(c.chain.noiseMode(), s.mode);
    EXPECT_EQ(c.nr1.checked(), s.nr1);
    EXPECT_EQ(c.nr2.checked(), s.nr2);
    EXPECT_EQ(c.settings.writes.back(), (std::pair<int, std::string>{s.slot, s.word}));
  }
  c.chain.qrmClicked(true);
  EXPECT_TRUE(c.chain.qrmOn());
  EXPECT_EQ(c.settings.writes.back(), (std::pair<int, std::string>{41, "QRMON"}));
  c.chain.qrmClicked(false);
  EXPECT_FALSE(c.chain.qrmOn());
  EXPECT_EQ(c.settings.writes.back(), (std::pair<int, std::string>{41, "QRMOFF"}));
  EXPECT_EQ(c.settings.writes.size(), 7u);
}

TEST(SignalChain, ApplyingFilterSettingsTicksTheBoxesAndStoresNothing) {
  struct Case {
    std::string_view text;
    NoiseMode mode;
    bool nr1, nr2;
  };
  for (const Case& k : {Case{"NoiseON1", NoiseMode::Nr1, true, false},
                        Case{"NoiseON2", NoiseMode::Nr2, false, true},
                        Case{"NoiseOFF", NoiseMode::Off, false, false},
                        Case{"bogus", NoiseMode::Off, false, false}}) {
    Chain c;
    c.chain.applyNoiseFilterSetting(k.text);
    EXPECT_EQ(c.chain.noiseMode(), k.mode) << k.text;
    EXPECT_EQ(c.nr1.checked(), k.nr1) << k.text;
    EXPECT_EQ(c.nr2.checked(), k.nr2) << k.text;
    c.chain.applyNoiseFilterSetting("");  // an empty slot changes nothing
    EXPECT_EQ(c.chain.noiseMode(), k.mode);
    c.chain.applyQrmFilterSetting("QRMON");
    EXPECT_TRUE(c.chain.qrmOn());
    EXPECT_TRUE(c.qrm.checked());
    c.chain.applyQrmFilterSetting("");
    EXPECT_TRUE(c.chain.qrmOn());
    c.chain.applyQrmFilterSetting("QRMOFF");
    EXPECT_FALSE(c.chain.qrmOn());
    EXPECT_TRUE(c.settings.writes.empty());
  }
}

}  // namespace
}  // namespace sparkwheel

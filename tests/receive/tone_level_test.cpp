// Tone search, tick level, rank filter, thresholds, displays and the settings they write.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/frequency_table.h"
#include "receive/rank_filter.h"
#include "receive/support/signal_fakes.h"
#include "receive/tone_level.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using platform::memory::MemoryCheckBox;
using platform::memory::MemoryDrawingSurface;
using platform::memory::MemoryLabel;
using platform::memory::MemoryUiDispatcher;
using test_support::magnitudeFor;
using test_support::RecordingSettings;
using test_support::RecordingTickSink;
using Op = MemoryDrawingSurface::Op;

constexpr platform::Colour kGreen{0, 255, 0};
constexpr platform::Colour kRed{255, 0, 0};
constexpr platform::Colour kGrey{100, 100, 100};

TEST(LevelDb, TruncatesTowardZeroAndClamps) {
  struct Case {
    double magnitude;
    int n;
    int db;
  };
  for (const Case& c :
       {Case{0.0, 256, -90}, Case{256 * 32768.0, 256, 0}, Case{512 * 32768.0 * 10, 512, 0},
        Case{256 * 32768.0 * 0.5, 256, -6}, Case{512 * 32768.0 * 0.5, 256, 0},
        Case{256 * 32768.0 * 0.001234, 256, -58}, Case{1e-3, 256, -90}, Case{-1.0, 256, -90},
        Case{NAN, 256, -90}, Case{INFINITY, 256, 0}}) {
    EXPECT_EQ(levelDb(c.magnitude, c.n), c.db) << c.magnitude;
  }
}

TEST(RankFilter, BridgesDipsAboveTheThresholdAndIgnoresSpikesBelow) {
  struct Case {
    std::vector<int> history;  // oldest first
    int threshold, level;
  };
  const std::vector<Case> cases{
      {{-90, -90, -90, -90, -20, -20, -20, -20, -20}, -45, -20},  // median -20: s[7]
      {{-20, -20, -90, -90, -90, -90, -90, -90, -90}, -45, -90},  // median -90: s[1]
      {{-20, -20, -20, -20, -90, -20, -20, -20, -20}, -45, -20},  // a one-tick dip is bridged
      {{-90, -90, -90, -90, -10, -90, -90, -90, -90}, -45, -90},  // a one-tick spike is ignored
      {{-30, -31, -32, -33, -34, -35, -36, -37, -38}, -34, -37},  // -34 is not above -34: s[1]
      {{-30, -31, -32, -33, -34, -35, -36, -37, -38}, -35, -31},  // s[7] of the sorted nine
  };
  for (const Case& c : cases) {
    RankFilter rank;
    int level = 0;
    for (int raw : c.history) level = rank.process(raw, c.threshold);
    EXPECT_EQ(level, c.level);
  }
  RankFilter fresh;  // starts from silence, not from 0 dB
  EXPECT_EQ(fresh.process(0, -45), -90);
}

TEST(RankFilter, AShorterLengthKeepsTheShorterDipsAndSpikes) {
  struct Case {
    std::vector<int> history;  // oldest first
    int length, level;
  };
  // Threshold -45. The element gap of a fast sender dips under it for a few ticks only.
  const std::vector<Case> cases{
      {{-20, -20, -20, -20, -20, -60, -60, -60, -60}, 9, -20},   // four ticks: bridged by nine
      {{-20, -20, -20, -20, -20, -60, -60, -60, -60}, 5, -60},   // kept by five
      {{-20, -20, -20, -20, -20, -20, -60, -60, -60}, 5, -60},   // three ticks: kept by five
      {{-20, -20, -20, -20, -20, -20, -20, -60, -60}, 5, -20},   // two: bridged by five
      {{-20, -20, -20, -20, -20, -20, -20, -20, -60}, 5, -20},   // one tick: bridged by five
      {{-20, -20, -20, -20, -20, -20, -20, -20, -60}, 3, -20},   // and by three
      {{-20, -20, -20, -20, -20, -20, -20, -60, -60}, 3, -60},   // two ticks: kept by three
      {{-90, -90, -90, -90, -90, -90, -90, -30, -30}, 3, -30},   // a two-tick spike is a mark
      {{-90, -90, -90, -90, -90, -90, -90, -30, -30}, 9, -90},   // nine ignore it
      {{-90, -90, -90, -90, -90, -90, -90, -30, -40}, 3, -40},   // s[1] of the last three
      {{-90, -90, -90, -90, -90, -90, -90, -30, -40}, 5, -90},   // s[1] of the last five
      {{-90, -90, -90, -90, -90, -20, -30, -40, -25}, 5, -25},   // s[3] of the last five
      {{-90, -90, -90, -90, -90, -90, -90, -30, -30}, 2, -30},   // an even length: three
      {{-90, -90, -90, -90, -90, -90, -90, -30, -30}, 1, -30},   // held to three
      {{-90, -90, -90, -90, -90, -30, -30, -30, -30}, 12, -90},  // held to nine
  };
  for (const Case& c : cases) {
    RankFilter rank;
    int level = 0;
    for (int raw : c.history) level = rank.process(raw, -45, c.length);
    EXPECT_EQ(level, c.level) << "length " << c.length << ", last " << c.history.back();
  }
  // Nine is the reference's filter, whatever the overload.
  RankFilter a, b;
  for (int raw : {-90, -20, -20, -60, -20, -20, -60, -60, -20, -90, -90, -30}) {
    EXPECT_EQ(a.process(raw, -45), b.process(raw, -45, RankFilter::kLength));
  }
}

TEST(FrequencyNameTable, NamesAndBinsAgree) {
  EXPECT_EQ(frequencyName(8), "172");
  EXPECT_EQ(frequencyName(28), "603");
  EXPECT_EQ(frequencyName(44), "948");
  EXPECT_EQ(frequencyName(7), "");
  EXPECT_EQ(frequencyName(45), "");
  for (int bin = kMinToneBin; bin <= kMaxToneBin; ++bin) {
    EXPECT_EQ(binForFrequencyName(frequencyName(bin)), bin);
  }
  EXPECT_EQ(binForFrequencyName("ToneNotAUTO"), -1);
}

// A ToneLevel wired to memory controls at the console's sizes, alone: its ticks are recorded
// rather than decoded, and each test drives it with the magnitudes it means to show.
struct Console {
  MemoryUiDispatcher ui;
  MemoryDrawingSurface spectrum{kSpectrumDisplayWidth, kSpectrumDisplayHeight};
  MemoryDrawingSurface levelDisplay{kLevelDisplayWidth, kLevelDisplayHeight};
  MemoryLabel toneLabel{"603Hz"}, thresholdLabel{"Threshold -45db"};
  MemoryCheckBox toneAutoBox, thresholdAutoBox;
  std::vector<ToneRange> rangesShown;
  RecordingSettings settings;
  RecordingTickSink sink;
  ToneLevel tone{controls(), &settings, sink};

  ToneLevelControls controls() {
    ToneLevelControls c;
    c.dispatcher = &ui;
    c.spectrumDisplay = &spectrum;
    c.levelDisplay = &levelDisplay;
    c.toneLabel = &toneLabel;
    c.thresholdLabel = &thresholdLabel;
    c.toneAuto = &toneAutoBox;
    c.thresholdAuto = &thresholdAutoBox;
    c.showToneRange = [this](ToneRange r) { rangesShown.push_back(r); };
    return c;
  }

  // A tick spectrum whose tone bin reads db.
  void tick(int db) {
    std::array<double, 256> s{};
    s[static_cast<std::size_t>(tone.toneBin() / 2)] = magnitudeFor(db, 256);
    tone.levelTick(s.data());
  }
  void ticks(int db, int count) {
    for (int i = 0; i < count; ++i) tick(db);
  }
  // A block spectrum with a peak of db at `bin` (or silence for bin < 0).
  void block(int bin, int db = -30) {
    std::array<double, 512> s{};
    if (bin >= 0) s[static_cast<std::size_t>(bin)] = magnitudeFor(db, 512);
    tone.toneSearch(s.data());
  }
};

TEST(ToneSearch, SilenceDrawsTheGridAndAFlatTraceAndFindsNoPeak) {
  Console c;
  c.tone.toneAutoClicked(true);
  for (int i = 0; i < 5; ++i) c.block(-1);
  EXPECT_EQ(c.tone.toneBin(), 28);

  const auto ops = c.spectrum.ops();
  const int w = kSpectrumDisplayWidth, h = kSpectrumDisplayHeight;
  ASSERT_EQ(ops.size(), 1u + 5 + 6 + 1 + 28);
  EXPECT_EQ(ops[0].kind, Op::Fill);
  EXPECT_EQ((std::array{ops[0].x0, ops[0].y0, ops[0].x1, ops[0].y1}), (std::array{0, 0, w, h}));
  for (int k = 1; k <= 5; ++k) {
    const Op& op = ops[static_cast<std::size_t>(k)];
    EXPECT_EQ(op.colour, kGrey);
    EXPECT_EQ(op.style, platform::PenStyle::Dotted);
    EXPECT_EQ((std::array{op.x0, op.y0, op.x1, op.y1}),
              (std::array{0, k * (h - 1) / 6, w, k * (h - 1) / 6}));
  }
  for (int k = 1; k <= 6; ++k) {
    const Op& op = ops[static_cast<std::size_t>(5 + k)];
    EXPECT_EQ((std::array{op.x0, op.y0, op.x1, op.y1}),
              (std::array{k * w / 7, 0, k * w / 7, h - 1}));
  }
  const Op& marker = ops[12];
  EXPECT_EQ(marker.colour, kRed);
  EXPECT_EQ(marker.style, platform::PenStyle::Solid);
  EXPECT_EQ((std::array{marker.x0, marker.y0, marker.x1, marker.y1}),
            (std::array{(28 - 16) * w / 28, 0, (28 - 16) * w / 28, h}));
  for (std::size_t i = 13; i < ops.size(); ++i) {
    EXPECT_EQ(ops[i].colour, kGreen);
    EXPECT_EQ(ops[i].y0, h - 1);
    EXPECT_EQ(ops[i].y1, h - 1);
  }
  EXPECT_EQ(ops.back().x1, w - 1);  // the last point is kept inside the client area
}

TEST(ToneSearch, TraceHeightFollowsTheLevel) {
  Console c;
  c.block(30, -30);
  const auto ops = c.spectrum.ops();
  const int h = kSpectrumDisplayHeight;
  // Bin 30 is the 14th point after the base 16: the segment ending there rises to -30 dB.
  const Op& rise = ops[13 + 13];
  EXPECT_EQ(rise.x1, 14 * kSpectrumDisplayWidth / 28);
  EXPECT_EQ(rise.y1, -30 * (h - 1) / -90);
}

TEST(ToneSearch, AutomaticFollowNeedsThreeBlocksOfTheSamePeak) {
  Console c;
  c.tone.toneAutoClicked(true);
  c.block(35);
  c.block(35);
  EXPECT_EQ(c.tone.toneBin(), 28) << "two blocks do not move the tone";
  c.block(28);  // the current tone in between keeps the count
  c.block(-1);  // so does a block with no peak
  c.block(35);
  EXPECT_EQ(c.tone.toneBin(), 35);
  EXPECT_EQ(c.toneLabel.text(), "753Hz");
  EXPECT_TRUE(c.settings.slotText(slot::ToneFrequency) == "ToneAUTO") << "follow writes no setting";

  // A different peak in between restarts the count.
  c.block(20);
  c.block(20);
  c.block(22);
  c.block(20);
  c.block(20);
  EXPECT_EQ(c.tone.toneBin(), 35);
  c.block(20);
  EXPECT_EQ(c.tone.toneBin(), 20);
}

TEST(ToneSearch, FollowIsOffByDefaultAndTiesGoToTheLowerBin) {
  Console c;
  for (int i = 0; i < 4; ++i) c.block(40);
  EXPECT_EQ(c.tone.toneBin(), 28) << "auto is off until ticked";

  c.tone.toneAutoClicked(true);
  std::array<double, 512> s{};
  s[30] = s[33] = magnitudeFor(-20, 512);
  for (int i = 0; i < 3; ++i) c.tone.toneSearch(s.data());
  EXPECT_EQ(c.tone.toneBin(), 30);

  // The base bin itself never counts as the peak.
  std::array<double, 512> atBase{};
  atBase[16] = magnitudeFor(-10, 512);
  for (int i = 0; i < 3; ++i) c.tone.toneSearch(atBase.data());
  EXPECT_EQ(c.tone.toneBin(), 30);
}

TEST(ToneSearch, ReturnsAtOnceOnceAStopIsRequested) {
  Console c;
  c.tone.toneAutoClicked(true);
  c.block(35);
  const int drawings = c.spectrum.drawings();
  c.tone.requestStop();
  for (int i = 0; i < 4; ++i) c.block(35);
  EXPECT_EQ(c.spectrum.drawings(), drawings);
  EXPECT_EQ(c.tone.toneBin(), 28);

  // The capture's own stop request works the same way.
  Console d;
  std::atomic<bool> captureStop{false};
  d.tone.watchStopFlag(&captureStop);
  d.tone.toneAutoClicked(true);
  d.block(35);
  captureStop.store(true);
  for (int i = 0; i < 4; ++i) d.block(35);
  EXPECT_EQ(d.spectrum.drawings(), 1);
  EXPECT_EQ(d.tone.toneBin(), 28);
}

TEST(LevelTick, MeasuresTheToneBinAndHandsLevelAndThresholdToTheDecoder) {
  Console c;
  c.ticks(-20, 9);
  c.tone.setToneBin(35, ToneRange::High);  // tick bin 17
  std::array<double, 256> s{};
  s[14] = magnitudeFor(-10, 256);  // the old tone's bin is no longer read
  s[17] = magnitudeFor(-33, 256);
  for (int i = 0; i < 9; ++i) c.tone.levelTick(s.data());
  ASSERT_EQ(c.sink.levels.size(), 18u);
  EXPECT_EQ(c.sink.levels[8], -20);
  EXPECT_EQ(c.sink.levels.back(), -33);
  EXPECT_EQ(c.tone.level(), -33);
  for (int t : c.sink.thresholds) EXPECT_EQ(t, -45);
}

// The aids' short filter for a fast sender: two-tick spikes read as marks while the sender is
// keying, and are erased again (nine ticks) once the quiet outlasts the limit, until a mark.
TEST(LevelTick, AShortRankFilterGivesWayToNineAfterALongQuiet) {
  Console c;
  c.tone.setRankLength(3, 20);
  auto spikeIsMark = [&c] {
    c.ticks(-20, 2);
    const bool mark = c.sink.levels.back() > -45;
    c.ticks(-90, 2);
    return mark;
  };
  c.ticks(-20, 12);  // a mark
  c.ticks(-90, 10);
  EXPECT_TRUE(spikeIsMark());  // 10 quiet ticks: still the short filter
  c.ticks(-90, 21);
  EXPECT_FALSE(spikeIsMark());  // 23 quiet ticks: nine ticks again
  EXPECT_FALSE(spikeIsMark());
  c.ticks(-20, 6);  // the next mark, which nine ticks pass
  c.ticks(-90, 6);
  EXPECT_TRUE(spikeIsMark());
  // Without a quiet limit the short filter stays.
  c.tone.setRankLength(3);
  c.ticks(-90, 200);
  EXPECT_TRUE(spikeIsMark());
}

TEST(LevelTick, SweepDrawsGridThresholdAndATraceThatAdvancesEveryOtherTick) {
  Console c;
  const int w = kLevelDisplayWidth, h = kLevelDisplayHeight;
  c.ticks(-90, 7);
  c.tone.flushLevelDisplay();
  auto ops = c.levelDisplay.ops();
  // Sweep: fill, five horizontal and three vertical grid lines, the threshold, then traces.
  ASSERT_GE(ops.size(), 10u);
  EXPECT_EQ(ops[0].kind, Op::Fill);
  for (int k = 1; k <= 3; ++k) {
    const Op& op = ops[static_cast<std::size_t>(5 + k)];
    EXPECT_EQ((std::array{op.x0, op.y0, op.x1, op.y1}),
              (std::array{k * w / 4, 0, k * w / 4, h - 1}));
  }
  const Op& thr = ops[9];
  EXPECT_EQ(thr.colour, kRed);
  EXPECT_EQ((std::array{thr.x0, thr.y0, thr.x1, thr.y1}), (std::array{0, 46, w, 46}));
  // Ticks 1..7 at x = 0, 0, 1, 1, 2, 2, 3: lines at the third, fifth and seventh tick.
  ASSERT_EQ(ops.size(), 10u + 3);
  for (int i = 0; i < 3; ++i) {
    const Op& seg = ops[static_cast<std::size_t>(10 + i)];
    EXPECT_EQ(seg.colour, kGreen);
    EXPECT_EQ((std::array{seg.x0, seg.y0, seg.x1, seg.y1}), (std::array{i, h - 1, i + 1, h - 1}))
        << "silence lies on the bottom edge";
  }

  // The next flush draws only what was added; a loud tick rises to the top.
  c.ticks(0, 10);
  c.tone.flushLevelDisplay();
  ops = c.levelDisplay.ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().y1, 0);

  // A full sweep is 2 W ticks, then the display starts over.
  c.ticks(-90, 2 * w);
  c.tone.flushLevelDisplay();
  ops = c.levelDisplay.ops();
  bool restarted = false;
  for (const Op& op : ops) restarted |= op.kind == Op::Fill;
  EXPECT_TRUE(restarted);
}

TEST(AutomaticThreshold, IsSetFromEachSweepsExtremes) {
  struct Case {
    int lowest, highest, threshold;
  };
  // -59; -26.5 toward zero is -26, lowered to -50; -94 raised to -75.
  for (const Case& k : {Case{-90, -10, -59}, Case{-40, -5, -50}, Case{-90, -80, -75}}) {
    Console c;
    c.ticks(k.highest, 20);
    c.tone.thresholdAutoClicked(true);  // forgets the extremes so far
    c.ticks(k.highest, 200);
    c.ticks(k.lowest, 2 * kLevelDisplayWidth - 220);
    EXPECT_EQ(c.tone.threshold(), -45) << "not before the sweep ends";
    c.tick(k.lowest);  // starts the next sweep
    EXPECT_EQ(c.tone.threshold(), k.threshold) << k.lowest << " " << k.highest;
    c.tone.flushLevelDisplay();
    EXPECT_EQ(c.thresholdLabel.text(), thresholdLabelText(k.threshold));
    EXPECT_EQ(c.settings.slotText(slot::Threshold), "") << "the automatic value is not stored";
    EXPECT_EQ(c.settings.slotText(slot::ThresholdAuto), "ThreON");
    // The decoder got the new threshold from this tick on.
    EXPECT_EQ(c.sink.thresholds.back(), k.threshold);
  }
}

TEST(AutomaticThreshold, StaysWhileOff) {
  Console c;
  c.ticks(-10, 400);
  c.ticks(-90, 400);
  EXPECT_EQ(c.tone.threshold(), -45);
}

TEST(HandSettings, SetThresholdStoresItAndTurnsTheAutomaticOff) {
  Console c;
  c.tone.thresholdAutoClicked(true);
  c.thresholdAutoBox.setChecked(true);
  c.tone.setThreshold(-30);
  EXPECT_EQ(c.tone.threshold(), -30);
  EXPECT_FALSE(c.tone.thresholdAuto());
  EXPECT_FALSE(c.thresholdAutoBox.checked());
  EXPECT_EQ(c.thresholdLabel.text(), "Threshold -30db");
  EXPECT_EQ(c.settings.slotText(slot::Threshold), "-30");
  EXPECT_EQ(c.settings.slotText(slot::ThresholdAuto), "ThreOFF");
}

TEST(HandSettings, SetToneBinStoresTheNameAndSwapsTheScaleOnlyWhenItChanges) {
  Console c;
  c.tone.toneAutoClicked(true);
  c.toneAutoBox.setChecked(true);
  c.tone.setToneBin(19, ToneRange::Low);
  EXPECT_EQ(c.tone.toneBin(), 19);
  EXPECT_FALSE(c.tone.toneAuto());
  EXPECT_FALSE(c.toneAutoBox.checked());
  EXPECT_EQ(c.toneLabel.text(), "409Hz");
  EXPECT_EQ(c.settings.slotText(slot::ToneFrequency), "409");
  EXPECT_EQ(c.tone.toneRange(), ToneRange::Low);
  c.tone.setToneBin(22, ToneRange::Low);
  EXPECT_EQ(c.rangesShown, std::vector<ToneRange>{ToneRange::Low});
  // The spectrum now starts at bin 8.
  c.block(-1);
  EXPECT_EQ(c.spectrum.ops()[12].x0, (22 - 8) * kSpectrumDisplayWidth / 28);
}

TEST(HandSettings, AutoBoxesStoreTheirWords) {
  Console c;
  c.tone.toneAutoClicked(true);
  c.tone.toneAutoClicked(false);
  c.tone.thresholdAutoClicked(true);
  c.tone.thresholdAutoClicked(false);
  using W = std::pair<int, std::string>;
  EXPECT_EQ(
      c.settings.writes,
      (std::vector<W>{{42, "ToneAUTO"}, {42, "ToneNotAUTO"}, {43, "ThreON"}, {43, "ThreOFF"}}));
  EXPECT_FALSE(c.tone.toneAuto());
  EXPECT_FALSE(c.tone.thresholdAuto());
}

TEST(ApplySettings, ToneFrequencyThresholdAndAutoFromTheirSlots) {
  struct Case {
    std::string_view text;
    int bin;
    bool autoOn;
    std::string label;
    ToneRange range;
  };
  for (const Case& k : {Case{"ToneAUTO", 28, true, "603Hz", ToneRange::High},
                        Case{"409", 19, false, "409Hz", ToneRange::Low},
                        Case{"560", 26, false, "560Hz", ToneRange::High},
                        Case{"ToneNotAUTO", 28, false, "603Hz", ToneRange::High},
                        Case{"garbage", 28, false, "603Hz", ToneRange::High}}) {
    Console c;
    c.tone.applyToneFrequencySetting(k.text);
    EXPECT_EQ(c.tone.toneBin(), k.bin) << k.text;
    EXPECT_EQ(c.tone.toneAuto(), k.autoOn) << k.text;
    EXPECT_EQ(c.toneAutoBox.checked(), k.autoOn) << k.text;
    EXPECT_EQ(c.toneLabel.text(), k.label) << k.text;
    EXPECT_EQ(c.tone.toneRange(), k.range) << k.text;
    ASSERT_FALSE(c.rangesShown.empty());
    EXPECT_EQ(c.rangesShown.back(), k.range);
    EXPECT_TRUE(c.settings.writes.empty()) << "applying stores nothing";
  }

  Console c;
  c.tone.applyThresholdSetting("-62");
  EXPECT_EQ(c.tone.threshold(), -62);
  EXPECT_EQ(c.thresholdLabel.text(), "Threshold -62db");
  for (std::string_view bad : {"", "abc", "-4x", "12345678901234"}) {
    c.tone.applyThresholdSetting(bad);
    EXPECT_EQ(c.tone.threshold(), -62) << bad;
  }
  c.tone.applyThresholdSetting("+5");  // out of range is held to the scale
  EXPECT_EQ(c.tone.threshold(), 0);

  c.tone.applyThresholdAutoSetting("ThreON");
  EXPECT_TRUE(c.tone.thresholdAuto());
  EXPECT_TRUE(c.thresholdAutoBox.checked());
  c.tone.applyThresholdAutoSetting("");  // empty means off
  EXPECT_FALSE(c.tone.thresholdAuto());
  EXPECT_FALSE(c.thresholdAutoBox.checked());
  EXPECT_TRUE(c.settings.writes.empty());
}

}  // namespace
}  // namespace sparkwheel

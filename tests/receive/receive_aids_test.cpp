// The receive aids against the reference chain on recordings made here: any input level, a
// signal far from the decoder's starting speed, a neighbouring station, fading; and their
// pieces (the option position, the speed guess, the input level, the slider taking over).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "common/text_distance.h"
#include "receive/input_level.h"
#include "receive/level_aids.h"
#include "receive/level_displays.h"
#include "receive/signal_autocorrelation.h"
#include "receive/signal_chain.h"
#include "receive/signal_noise_reduction.h"
#include "receive/speed_acquisition.h"
#include "receive/tone_fraction.h"
#include "receive/tone_magnitude.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

struct Recording {
  std::string text = "CQ CQ DE JA1ABC JA1ABC K";
  double wpm = 20;
  double snrDb = 10;  // in 1 kHz around 800 Hz
  double peakDbfs = -5;
  double fadeDb = 0;
  double neighbourDb = 0;  // 0: none
  std::uint64_t seed = 7;
  NoiseMode noise = NoiseMode::Nr2;
};

std::vector<std::int16_t> render(const MorseTables& tables, const Recording& r) {
  cli::SeededRandom random(r.seed);
  cli::Sending s;
  s.text = r.text;
  s.wpm = r.wpm;
  s.toneHz = 700;
  s.amplitude = 0.1;
  s.timingJitter = 0.03;
  if (r.fadeDb > 0) {
    s.fadeDepth = cli::fadeDepthForDb(r.fadeDb);
    s.fadePeriodS = 4;
  }
  std::vector<float> mix;
  const double end = cli::addSending(mix, tables, s, 1000, random);
  mix.resize(static_cast<std::size_t>((end + 2000) * 11.025), 0.0f);
  if (r.neighbourDb > 0) {
    // Starts first and keys on past the end, 150 Hz above and quicker.
    cli::Sending n;
    n.text = "TEST DL1XYZ DL1XYZ TEST TEST DL1XYZ DL1XYZ TEST TEST DL1XYZ";
    n.wpm = r.wpm * 1.2;
    n.toneHz = 850;
    n.amplitude = s.amplitude * std::pow(10.0, -r.neighbourDb / 20);
    std::vector<float> other;
    cli::addSending(other, tables, n, 300, random);
    for (std::size_t i = 0; i < mix.size() && i < other.size(); ++i) mix[i] += other[i];
  }
  cli::addBandNoise(mix, s.amplitude, r.snrDb, 800, 1000, random);
  cli::scaleToPeak(mix, r.peakDbfs);
  std::vector<std::int16_t> pcm(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767));
  return pcm;
}

std::string decode(const std::vector<std::int16_t>& pcm, bool aids,
                   NoiseMode noise = NoiseMode::Nr2) {
  cli::DecodeOptions options;
  options.aids = aids;
  options.noise = noise;
  cli::DecodeSession session(options);
  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (std::size_t start = 0; start < pcm.size() + 2 * kBlockFrames; start += kBlockFrames) {
    for (int i = 0; i < kBlockFrames; ++i) {
      const std::size_t at = start + static_cast<std::size_t>(i);
      block[static_cast<std::size_t>(2 * i)] = block[static_cast<std::size_t>(2 * i + 1)] =
          at < pcm.size() ? pcm[at] : std::int16_t{0};
    }
    session.blockSink().processBlock(block.data(), SoundChannel::Right);
  }
  return session.text();
}

class ReceiveAidsDecode : public ::testing::TestWithParam<Recording> {
 protected:
  MorseTables tables;
};

// Each of these the reference chain misreads at its defaults (100 % at -40 dBFS, about half
// at -5 and -1 dBFS at +10 dB, the first word at 10 and 35 WPM, the start beside the
// neighbour); with the aids every one reads exactly.
TEST_P(ReceiveAidsDecode, ReadsExactlyWhereTheReferenceChainFails) {
  const Recording& r = GetParam();
  const auto pcm = render(tables, r);
  EXPECT_EQ(decode(pcm, true, r.noise), r.text);
  EXPECT_NE(decode(pcm, false, r.noise), r.text);
}

Recording at(double peakDbfs, double snrDb) {
  Recording r;
  r.peakDbfs = peakDbfs;
  r.snrDb = snrDb;
  return r;
}
Recording speed(double wpm) {
  Recording r;
  r.wpm = wpm;
  return r;
}
// The threshold's distances follow each noise mode's level law (NR2 4 dB per dB, NR1 2, off 1).
Recording noise(NoiseMode mode) {
  Recording r;
  r.noise = mode;
  return r;
}
Recording beside() {
  Recording r;
  r.snrDb = 20;
  r.neighbourDb = 6;
  return r;
}

INSTANTIATE_TEST_SUITE_P(Levels, ReceiveAidsDecode,
                         ::testing::Values(at(-40, 10), at(-30, 5), at(-5, 10), at(-1, 10),
                                           at(-5, 0), speed(10), speed(35), speed(40), beside(),
                                           noise(NoiseMode::Nr1), noise(NoiseMode::Off)));

// At 40 WPM in noise as strong as the tone the analysis window and the averaging smear each
// mark into the element gap after it, and a nine-tick rank filter bridges what dip is left
// ("JA1ABC" read as "JAOTAGC"). Over a whole over, so that the acquisition of its start counts
// for little.
TEST(ReceiveAidsDecode, FastSendersInDeepNoiseKeepTheirElementGaps) {
  const MorseTables tables;
  std::size_t errors = 0, sent = 0;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    Recording r;
    r.text = "CQ CQ DE JA1ABC JA1ABC K JA1ABC DE JH2XYZ UR 599 599 NAME KEN QTH TOKYO HW? K";
    r.wpm = 40;
    r.snrDb = 0;
    r.seed = seed;
    const std::string text = decode(render(tables, r), true);
    errors += cli::editDistance(text, r.text);
    sent += r.text.size();
  }
  // 10 % now, 23 % with nine ticks at every speed.
  EXPECT_LE(errors * 100, sent * 15);
}

TEST(ReceiveAidsDecode, FadingAtTwentyDecibelsReadsExactly) {
  const MorseTables tables;
  Recording r;
  r.snrDb = 20;
  r.fadeDb = 15;
  EXPECT_EQ(decode(render(tables, r), true), r.text);
}

TEST(ReceiveAidsOption, PositionTwentyOneCarriesThem) {
  EXPECT_TRUE(OptionString("NMNNN1123NN5001218NNNA").receiveAids());
  EXPECT_TRUE(OptionString("NMNNN1123NN5001218NNNAX").receiveAids());
  EXPECT_FALSE(OptionString("NMNNN1123NN5001218NNNN").receiveAids());  // every file written before
  EXPECT_FALSE(OptionString("NMNNN1123NN5001218NNNa").receiveAids());
  EXPECT_FALSE(OptionString("NMNNN1123NN5001218NNN").receiveAids());  // too short for the position
  EXPECT_FALSE(OptionString("").receiveAids());
  // A new console's options carry them.
  EXPECT_TRUE(OptionString().receiveAids());
}

TEST(SpeedGuess, TakesDotDashAndGapsFromAFewTones) {
  struct Case {
    const char* name;
    std::vector<int> marks, gaps;  // gaps[0] unused: the quiet before the first tone
    int dashThreshold, letterThreshold;
  };
  // "CQ" at 20 ticks a unit, marks widened by 2 and gaps narrowed by 2 as the detector does.
  const std::vector<Case> cases{
      {"CQ", {62, 22, 62, 22, 62, 62, 22, 62}, {0, 18, 18, 18, 58, 18, 18, 18}, 42, 36},
      {"all dots (5)", {22, 22, 22, 22, 22}, {0, 18, 18, 18, 18}, 44, 36},
      {"all dashes (0)", {62, 62, 62, 62, 62}, {0, 18, 18, 18, 18}, 40, 36},
  };
  for (const Case& c : cases) {
    SpeedGuess guess;
    ASSERT_TRUE(guessSpeed(c.marks.data(), c.gaps.data(), static_cast<int>(c.marks.size()), guess))
        << c.name;
    EXPECT_EQ(guess.dashThreshold, c.dashThreshold) << c.name;
    EXPECT_EQ(guess.letterThreshold, c.letterThreshold) << c.name;
    EXPECT_GT(guess.charsPerMinute, 90) << c.name;
    EXPECT_LT(guess.charsPerMinute, 115) << c.name;
  }
  const int one[] = {20}, none[] = {0};
  SpeedGuess guess;
  EXPECT_FALSE(guessSpeed(one, none, 1, guess));
  // The first twelve tones of a 35 WPM signal at 0 dB (12 ticks a unit): one dash and dot run
  // together (82) stand furthest above the rest, yet the dots are the 14 .. 17.
  const int joined[] = {43, 14, 39, 15, 82, 15, 32, 35, 38, 17, 38, 36};
  const int quiet[] = {0, 8, 8, 9, 33, 11, 8, 85, 36, 9, 29, 10};
  ASSERT_TRUE(guessSpeed(joined, quiet, 12, guess));
  EXPECT_EQ(guess.dashThreshold, 26);
  EXPECT_EQ(guess.letterThreshold, 18);
  // A "dash" ten dots long is no Morse timing.
  const int marks[] = {10, 100, 10, 100}, gaps[] = {0, 10, 10, 10};
  EXPECT_FALSE(guessSpeed(marks, gaps, 4, guess));
}

// A steady tone at any level comes out of the input level at the same peak (the floor margin
// under the target: a carrier that never pauses has its floor at its peak); silence leaves
// the gain where it was; the held samples are rescaled to the new gain.
TEST(InputLevel, BringsAnyLevelToTheTargetAndKeepsOneGainPerWindow) {
  const double target = std::pow(10.0, InputLevel::kTargetDb / 20.0);
  for (double dbfs : {-60.0, -40.0, -20.0, -1.0}) {
    InputLevel level;
    std::vector<double> held(288), y(kBlockFrames);
    double peak = 0;
    for (int block = 0; block < 4; ++block) {
      for (int i = 0; i < kBlockFrames; ++i)
        y[static_cast<std::size_t>(i)] =
            32767 * std::pow(10.0, dbfs / 20) * std::sin(0.4 * (block * kBlockFrames + i));
      std::fill(held.begin(), held.end(), 1.0);
      const double before = level.gainDb();
      level.process(held.data(), 288, y.data(), kBlockFrames);
      if (block > 0) {
        EXPECT_NEAR(held[0], std::pow(10.0, (level.gainDb() - before) / 20), 1e-9) << dbfs;
      }
      peak = *std::max_element(y.begin(), y.end());
    }
    EXPECT_NEAR(20 * std::log10(peak / target), -InputLevel::kFloorMarginDb, 0.2) << dbfs;
  }
  InputLevel level;
  std::vector<double> held(288, 0.0), y(kBlockFrames, 0.0);
  level.process(held.data(), 288, y.data(), kBlockFrames);
  EXPECT_EQ(level.gainDb(), 0.0);  // digital silence: nothing to measure
  for (int i = 0; i < kBlockFrames; ++i) y[static_cast<std::size_t>(i)] = 0.001 * (i % 2 ? 1 : -1);
  level.process(held.data(), 288, y.data(), kBlockFrames);
  EXPECT_EQ(level.gainDb(), 0.0);  // below one LSB: still silence
}

// The aids' tick level with NR2 (the window for the dot, the term at the tone over the lags
// that window leaves, averaged over half a dot) for a tone keyed by `key` (one entry a tick).
std::vector<double> aidsTickLevels(const std::vector<bool>& key, int dotTicks) {
  constexpr int kBin = 32;  // the tone exactly on the bin's frequency
  std::vector<double> x(key.size() * kTickSamples + kTickWindow, 0.0);
  for (std::size_t i = kTickWindow; i < x.size(); ++i) {
    if (key[(i - kTickWindow) / kTickSamples])
      x[i] = 8000 * std::sin(2 * std::numbers::pi * kBin * i / 512.0);
  }
  const int window = aidsAnalysisWindow(dotTicks);
  const int lags = window * 256 / kTickWindow;
  NoiseReducer reducer;
  ToneMagnitude magnitude;
  std::vector<double> v(256), levels;
  for (std::size_t t = 0; t < key.size(); ++t) {
    const double* end = x.data() + kTickWindow + (t + 1) * kTickSamples;
    reducer.process(NoiseMode::Nr2, end - window, window, v.data(), lags);
    levels.push_back(
        20 * std::log10(magnitude.averagedMagnitude(v.data(), lags, kBin, 1.0, dotTicks / 2)));
  }
  return levels;
}

// From 31 to 40 WPM (dots of 13 to 10 ticks) a clean dot reads as high as a dash and the
// element gap after it opens far below both: with the whole window at 40 WPM the dot read some
// 3 dB under the dash. From 30 WPM down the whole window is used. A steady tone reads as it
// does over the whole window, whatever the dot, so the threshold's distances still hold.
TEST(ReceiveAidsDetection, AFastDotReadsAsHighAsADashAndItsGapOpens) {
  for (const int dot : {10, 11, 12, 13}) {
    SCOPED_TRACE(dot);
    EXPECT_LT(aidsAnalysisWindow(dot), kTickWindow);
    std::vector<bool> key(static_cast<std::size_t>(8 * dot), false);
    const auto keyDown = [&](int from, int ticks) { std::fill_n(key.begin() + from, ticks, true); };
    keyDown(2 * dot, dot);  // dot, element gap, dash
    keyDown(4 * dot, 3 * dot);
    const auto levels = aidsTickLevels(key, dot);
    const auto peak = [&](int from, int to) {
      return *std::max_element(levels.begin() + from, levels.begin() + to);
    };
    // The detection ends late by up to a window and half a dot.
    const double dotPeak = peak(2 * dot, 4 * dot);
    const double dashPeak = peak(4 * dot, 8 * dot);
    EXPECT_GT(dotPeak, dashPeak - 2.0);
    const double gap =
        *std::min_element(levels.begin() + 3 * dot, levels.begin() + 4 * dot + dot / 2);
    EXPECT_LT(gap, dotPeak - 40.0);

    const std::vector<bool> steady(static_cast<std::size_t>(4 * dot), true);
    const double shortSteady = aidsTickLevels(steady, dot).back();
    NoiseReducer reducer;
    ToneMagnitude magnitude;
    std::vector<double> x(kTickWindow), v(256);
    for (int i = 0; i < kTickWindow; ++i)
      x[static_cast<std::size_t>(i)] = 8000 * std::sin(2 * std::numbers::pi * 32 * i / 512.0);
    reducer.process(NoiseMode::Nr2, x.data(), v.data(), 256);
    const double wholeSteady = 20 * std::log10(magnitude.averagedMagnitude(v.data(), 32, 1.0, 1));
    EXPECT_NEAR(shortSteady, wholeSteady, 1.0);
  }
  EXPECT_EQ(aidsAnalysisWindow(14), kTickWindow);
  EXPECT_EQ(aidsAnalysisWindow(20), kTickWindow);
}

// The block spectrum as the chain makes it (the autocorrelation of 600 samples over 512 lags,
// windowed and transformed) of a tone at `bins` (in tone bins, 11025 / 512 Hz) keyed on for
// the first `onFrames` frames of the block, with a little noise.
std::vector<double> blockSpectrum(double bins, int onFrames, cli::SeededRandom& random) {
  std::vector<double> y(kBlockFrames), work(512);
  for (int i = 0; i < kBlockFrames; ++i) {
    const double tone = i < onFrames ? 3000 * std::sin(2 * std::numbers::pi * bins * i / 512) : 0;
    y[static_cast<std::size_t>(i)] = tone + 300 * random.normal();
  }
  autocorrelate(y.data(), 600, 512, 300.0, work.data());
  work[0] = 0.0;
  Fft(512).magnitudes(work.data(), 1.0, work.data());
  return work;
}

// Where within its bin a tone lies comes from the peak's shape in the block spectrum, also
// while the tone follow holds the weaker of two bins a tone lies between, and the gaps of noise
// between the marks do not pull it away; a peak beyond the bin's own width is not its tone.
TEST(ReceiveAidsDetection, FindsWhereWithinItsBinTheToneLies) {
  struct Case {
    double bins;  // the tone's frequency
    int held;     // the bin the tone follow holds
    double read;  // where the tone is read
  };
  for (const Case c : {Case{32.0, 32, 32.0}, Case{32.3, 32, 32.3}, Case{32.5, 32, 32.5},
                       Case{32.5, 33, 32.5}, Case{32.7, 33, 32.7}, Case{20.25, 20, 20.25},
                       Case{43.6, 44, 43.6}, Case{32.9, 32, 32.5}, Case{31.0, 32, 31.5}}) {
    SCOPED_TRACE(c.bins);
    SCOPED_TRACE(c.held);
    cli::SeededRandom random(3);
    ToneFraction fraction;
    fraction.reset();
    for (int b = 0; b < 12; ++b) {
      // Marks in every other block, gaps of noise between them.
      fraction.update(blockSpectrum(c.bins, b % 2 ? 0 : kBlockFrames, random).data(), c.held);
    }
    EXPECT_NEAR(fraction.toneBin(), c.read, 0.03);
  }
  // Nothing but silence shows no peak: the bin's own centre.
  ToneFraction fraction;
  fraction.reset();
  const std::vector<double> silence(512, 0.0);
  fraction.update(silence.data(), 30);
  EXPECT_EQ(fraction.toneBin(), 30.0);
}

// The term at an offset within the tone bin: a tone half way between two bins reads highest at
// its own frequency, and the average over ticks goes on across the small steps of the offset's
// estimate but starts afresh when the tone moves to another bin.
TEST(ReceiveAidsDetection, TheTermAtTheTonesFrequencyKeepsItsAverageWithinABin) {
  std::vector<double> x(kTickWindow), between(256);
  for (int i = 0; i < kTickWindow; ++i)
    x[static_cast<std::size_t>(i)] = 8000 * std::sin(2 * std::numbers::pi * 32.5 * i / 512.0);
  NoiseReducer reducer;
  reducer.process(NoiseMode::Nr2, x.data(), between.data(), 256);
  const auto db = [&](ToneMagnitude& m, int bin, double offset, int ticks) {
    return 20 * std::log10(m.averagedMagnitude(between.data(), 256, bin, offset, 1.0, ticks));
  };
  ToneMagnitude single;
  const double own = db(single, 32, 0.5, 1);
  EXPECT_NEAR(db(single, 33, -0.5, 1), own, 0.01);
  EXPECT_GT(own, db(single, 32, 0.0, 1) + 0.25);
  EXPECT_GT(own, db(single, 33, 0.0, 1) + 0.25);

  ToneMagnitude averaged;
  for (int t = 0; t < 10; ++t) db(averaged, 32, 0.5, 10);
  const double full = db(averaged, 32, 0.5, 10);
  EXPECT_NEAR(full, own, 0.01);
  EXPECT_NEAR(db(averaged, 32, 0.47, 10), full, 0.1);
  // Another bin: nine of the ten terms are gone.
  EXPECT_LT(db(averaged, 33, -0.5, 10), full - 15.0);
}

// The aids' threshold against a keyed level as NR2 gives it (law 4): strong marks first, then
// marks some 20 dB weaker, as the automatic input level leaves them at the bottom of a fade or
// in deep noise, with the gaps on the scale's floor; then noise in the gaps close under the
// marks. The weak marks are read, and the noisy gaps stay gaps.
TEST(ReceiveAidsThreshold, FollowsWeakMarksDownToTheNoiseButNotIntoIt) {
  LevelAids aids;
  aids.reset();
  aids.setLevelLaw(4);
  // Keys `cycles` marks and gaps of 20 ticks each; counts the ticks of the last five cycles
  // judged wrong.
  const auto key = [&](int cycles, int markDb, int gapDb) {
    int wrong = 0;
    for (int c = 0; c < cycles; ++c) {
      for (int t = 0; t < 40; ++t) {
        const bool mark = t < 20;
        const int level = mark ? markDb : gapDb;
        const int threshold = aids.tickThreshold(kDefaultThresholdDb, true);
        aids.levelJudged(level, level, threshold);
        if (c >= cycles - 5 && (level > threshold) != mark) ++wrong;
      }
    }
    return wrong;
  };
  EXPECT_EQ(key(20, -40, -90), 0);
  EXPECT_EQ(key(100, -72, -90), 0);
  EXPECT_EQ(key(100, -55, -78), 0);
}

// Weak dashes as NR2 gives them where the threshold sits on the noise term (-78 with the gaps
// on the floor): 30 ticks at -70 with a dip of four ticks in the middle, and a bump of noise
// at -79 in each gap. A dip to -82 stays inside the dash once it is under way (the end lies 3
// dB further under the noise term), except while the signal's speed is being acquired; a dip
// to -85 still ends it; the noise bump never starts a mark.
TEST(ReceiveAidsThreshold, AWeakMarkUnderWayRidesOutItsDips) {
  struct Case {
    bool acquiring;
    int dipDb;
    int marksPerDash;
  };
  const Case cases[] = {{false, -82, 1}, {true, -82, 2}, {false, -85, 2}};
  for (const auto& c : cases) {
    LevelAids aids;
    aids.reset();
    aids.setLevelLaw(4);
    aids.setSending(21, c.acquiring);
    int starts = 0;
    bool mark = false;
    for (int dash = 0; dash < 60; ++dash) {
      for (int t = 0; t < 60; ++t) {
        const int level = t >= 13 && t < 17 ? c.dipDb : t < 30 ? -70 : t == 45 ? -79 : -90;
        const int threshold = aids.tickThreshold(kDefaultThresholdDb, true);
        aids.levelJudged(level, level, threshold);
        const bool now = level > threshold;
        if (now && !mark && dash >= 50) ++starts;
        mark = now;
      }
    }
    EXPECT_EQ(starts, 10 * c.marksPerDash) << c.acquiring << " " << c.dipDb;
  }
}

// The margins around a threshold set by hand (-60): a mark always ends 3 dB under it; a gap
// ends 1 dB over it with NR2 at normal speeds, and with more margin at slow speeds, under the
// weaker level laws and while a signal's speed is being acquired.
TEST(ReceiveAidsThreshold, HysteresisHasALowOnsetOnlyWhereItPays) {
  struct Case {
    int law, dotTicks;
    bool acquiring;
    int onset;
  };
  const Case cases[] = {
      {4, 10, false, -59},  // 40 WPM
      {4, 21, false, -59},  // 20 WPM
      {4, 28, false, -58},  // 15 WPM
      {4, 41, false, -57},  // 10 WPM
      {4, 52, false, -57},  //  8 WPM
      {4, 21, true, -57},   // acquiring
      {2, 21, false, -58},  // NR1
      {1, 21, false, -57},  // no noise reduction
  };
  for (const auto& c : cases) {
    LevelAids aids;
    aids.reset();
    aids.setLevelLaw(c.law);
    aids.setSending(c.dotTicks, c.acquiring);
    EXPECT_EQ(aids.tickThreshold(-60, false), c.onset) << c.law << " " << c.dotTicks;
    aids.levelJudged(-40, -40, -60);  // a mark
    EXPECT_EQ(aids.tickThreshold(-60, false), -63) << c.law << " " << c.dotTicks;
  }
}

// A fade as NR2 shows it: marks of 20 ticks at -40, then marks 10 dB weaker. The peak's slow
// fall alone would take some 250 ticks (six marks) to come down; each long mark drops it to
// its own top by at most 4 dB, so the threshold is 25 dB under the weak marks after a few of
// them, yet no single mark moves it by more than 4 dB and the peak's fall. Dots (10 ticks)
// leave the peak to its fall.
TEST(ReceiveAidsThreshold, FollowsAFadeMarkByMark) {
  const auto thresholdsAfterMarks = [](int markTicks) {
    LevelAids aids;
    aids.reset();
    aids.setLevelLaw(4);
    aids.setSending(21, false);
    std::vector<int> after;  // the automatic threshold after each weak mark
    const auto key = [&](int marks, int markDb) {
      for (int m = 0; m < marks; ++m) {
        for (int t = 0; t < markTicks + 20; ++t) {
          const int level = t < markTicks ? markDb : -90;
          const int threshold = aids.tickThreshold(kDefaultThresholdDb, true);
          aids.levelJudged(level, level, threshold);
        }
        if (markDb == -50) after.push_back(aids.tickThreshold(kDefaultThresholdDb, true) - 1);
      }
    };
    key(10, -40);
    key(6, -50);
    return after;
  };
  const auto dashes = thresholdsAfterMarks(20);
  EXPECT_NEAR(dashes.front(), -40 - 25 - 4 - 2, 1);  // 4 dB and the fall over 40 ticks
  EXPECT_EQ(dashes[3], -50 - 25);
  EXPECT_EQ(dashes.back(), -50 - 25);
  const auto dots = thresholdsAfterMarks(10);
  EXPECT_GT(dots[3], -50 - 25 + 3);
}

// A fast sender in deep noise as NR2 smears it (law 4): dots of 10 ticks that top out at -45
// for two ticks and lie at -60 for the rest, gaps on the scale's floor with a bump of noise at
// -76, then one weak dot at -71. The present rule's threshold sits 25 dB under the peak (-70)
// and misses it; the threshold halfway between the marks' mean and the gaps' floor (about
// -73) reads it, for a fast sender only and not while its speed is being acquired, and the
// noise bump stays a gap either way.
TEST(ReceiveAidsThreshold, AFastSendersThresholdLiesBetweenItsMarksAndGaps) {
  struct Case {
    int dotTicks;
    bool acquiring;
    bool weakDotRead;
  };
  const Case cases[] = {{10, false, true}, {21, false, false}, {10, true, false}};
  for (const auto& c : cases) {
    LevelAids aids;
    aids.reset();
    aids.setLevelLaw(4);
    aids.setSending(c.dotTicks, c.acquiring);
    int noiseMarks = 0;
    const auto tick = [&](int level) {
      const int threshold = aids.tickThreshold(kDefaultThresholdDb, true);
      aids.levelJudged(level, level, threshold);
      return level > threshold;
    };
    for (int dot = 0; dot < 40; ++dot) {
      for (int t = 0; t < 20; ++t) {
        const bool read = tick(t < 2 ? -45 : t < 10 ? -60 : t == 15 ? -76 : -90);
        if (t == 15 && read) ++noiseMarks;
      }
    }
    int weakTicks = 0;
    for (int t = 0; t < 10; ++t) weakTicks += tick(-71) ? 1 : 0;
    EXPECT_EQ(noiseMarks, 0) << c.dotTicks << " " << c.acquiring;
    EXPECT_EQ(weakTicks > 0, c.weakDotRead) << c.dotTicks << " " << c.acquiring;
  }
}

// The slider stays the operator's: moving it takes the level by hand, as moving the receive
// speed slider takes the speed; switching the aids on again hands it back.
TEST(ReceiveAidsLevel, MovingTheInputSliderSwitchesTheAutomaticLevelOff) {
  const MorseTables tables;
  cli::DecodeOptions options;
  options.aids = true;
  cli::DecodeSession session(options);
  SignalChain& chain = session.chain().signal();
  EXPECT_TRUE(chain.autoInputLevel());
  chain.inputVolumeMoved(8);
  EXPECT_FALSE(chain.autoInputLevel());
  EXPECT_TRUE(chain.receiveAids());
  EXPECT_EQ(chain.analysisGain(), 15.0);
  session.chain().setReceiveAids(false);
  EXPECT_FALSE(chain.autoInputLevel());
  session.chain().setReceiveAids(true);
  EXPECT_TRUE(chain.autoInputLevel());
}

// Switched off in the middle of a recording, the chain goes on with the reference path from
// the samples it holds.
TEST(ReceiveAidsLevel, SwitchedOffMidRecordingTheReferencePathReadsOn) {
  const MorseTables tables;
  Recording r = at(-20, 20);
  r.text = "CQ CQ DE JA1ABC JA1ABC K JA1ABC JA1ABC K";
  const auto pcm = render(tables, r);
  cli::DecodeOptions options;
  options.aids = true;
  cli::DecodeSession session(options);
  std::vector<std::int16_t> block(2 * kBlockFrames);
  const std::size_t half = pcm.size() / 2 / kBlockFrames;
  for (std::size_t b = 0; b * kBlockFrames < pcm.size() + 2 * kBlockFrames; ++b) {
    if (b == half) session.chain().setReceiveAids(false);
    for (int i = 0; i < kBlockFrames; ++i) {
      const std::size_t at = b * kBlockFrames + static_cast<std::size_t>(i);
      block[static_cast<std::size_t>(2 * i)] = block[static_cast<std::size_t>(2 * i + 1)] =
          at < pcm.size() ? pcm[at] : std::int16_t{0};
    }
    session.blockSink().processBlock(block.data(), SoundChannel::Right);
  }
  // -20 dBFS at +20 dB is where the reference chain reads too: the switch in the middle of
  // the recording loses at most the character it falls on.
  const std::string text = session.text();
  EXPECT_LE(cli::editDistance(text, r.text), 2u) << text;
}

// The start of a signal is held back for its speed; a transmission of our own in between
// (its end clears the carried-over samples) hands on what was held, so it is read before the
// reply and not mixed into it.
TEST(ReceiveAidsAcquisition, TheEndOfATransmissionHandsOnWhatWasHeld) {
  const MorseTables tables;
  cli::DecodeOptions options;
  options.aids = true;
  cli::DecodeSession session(options);
  Recording r;
  r.text = "CQ";  // eight tones: fewer than an estimate takes
  r.snrDb = 30;
  auto pcm = render(tables, r);
  pcm.resize(pcm.size() - 1000 * 11);  // it stops before 1.5 s of quiet could end it
  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (std::size_t start = 0; start + kBlockFrames <= pcm.size(); start += kBlockFrames) {
    for (int i = 0; i < kBlockFrames; ++i)
      block[static_cast<std::size_t>(2 * i)] = block[static_cast<std::size_t>(2 * i + 1)] =
          pcm[start + static_cast<std::size_t>(i)];
    session.blockSink().processBlock(block.data(), SoundChannel::Right);
  }
  ASSERT_TRUE(session.chain().acquisition().holding());
  EXPECT_EQ(session.text(), "");
  session.chain().signal().requestClearWorkingBlock();
  std::fill(block.begin(), block.end(), std::int16_t{0});
  for (int b = 0; b < 4; ++b) session.blockSink().processBlock(block.data(), SoundChannel::Right);
  EXPECT_FALSE(session.chain().acquisition().holding());
  EXPECT_EQ(session.text(), "CQ");
}

}  // namespace
}  // namespace sparkwheel

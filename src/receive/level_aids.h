// The receive aids inside the tone and level analysis: a tone follow that holds on to the
// strongest station instead of jumping to whatever peaks while it pauses, hysteresis on the
// threshold so noise riding on a mark or a gap does not flip the key state, and the automatic
// threshold for the normalised level.
#pragma once

#include <array>

#include "receive/frequency_table.h"
#include "receive/tone_level_aids.h"

namespace sparkwheel {

class LevelAids final : public ToneLevelAids {
 public:
  // Block-spectrum dB (which moves 2 dB per input dB) a bin's held peak loses per block: a
  // station 6 dB weaker takes over after the stronger one has paused for about two seconds,
  // longer than any gap inside its sending.
  static constexpr double kHoldDecayDb = 0.6;
  // How far a new bin's held peak must stand above the tone's before the tone moves.
  static constexpr double kMoveMarginDb = 3.0;
  static constexpr int kMoveBlocks = 2;  // blocks it must lead in a row
  // A bin this far above the tone's held peak is a new signal standing clear of everything:
  // the tone moves to it at once, before the ticks of its first element are analysed.
  static constexpr double kJumpDb = 5.0;
  // Hysteresis: a mark ends kHysteresisDb under the threshold, and a gap ends only
  // kOnsetHysteresisDb over it (NR2; with the weaker level laws of NR1 and no noise reduction,
  // whose single ticks are noisier, the onset keeps up to the full kHysteresisDb). Traced at
  // the bottoms of fades and in deep noise, the marks lost there were the weak dots whose
  // level rose barely over the threshold: the full margin at the onset kept them out, while
  // the rank filter before it already takes a lone noisy tick for what it is. The lower onset
  // needs fast enough sending: at slow speeds the long gaps give the noise many more chances
  // to rise, and it was read as E, so the onset's margin grows by a dB for every
  // kSlowDotTicks of the dot (2 dB from about 15 WPM down, the full margin from about 10).
  // While the start of a signal is held back to estimate its speed the onset keeps the full
  // margin as well: a noise burst counted among those tones spoils the estimate and with it
  // the first words.
  static constexpr int kHysteresisDb = 3;
  // For a fast sender (the rank filter at three ticks) the hysteresis is narrower: its element
  // gaps, smeared by the analysis window and the averaging, dip only a few dB under the
  // threshold, and 3 dB under it is more than many reach.
  static constexpr int kFastHysteresisDb = 1;
  static constexpr int kOnsetHysteresisDb = 1;
  static constexpr int kSlowDotTicks = 12;
  // The automatic threshold follows the marks and the noise tick by tick instead of once a
  // sweep: NR2 moves the tick level 4 dB per input dB, so a 15 dB fade swings the marks by
  // tens of dB within a second or two, far faster than a sweep. It sits kBelowPeakDb under
  // the marks' recent peak, which falls by kPeakDecayDb a tick (some 14 dB a second) to
  // follow a fade, but never less than kAboveNoiseDb over the noise, and at most
  // at kHighestDb (all scaled with each mode's level law). The noise, not a fixed bottom,
  // is what the threshold must stay above: where the automatic input level has to keep a
  // noisy band down (at the bottom of a fade, in deep noise) the marks sit in the low -70s
  // while the gaps lie at the scale's -90 dB floor, and a bottom at -75 dB lost them. The
  // peak starts where the automatic input level puts a tone, so the noise before the first
  // signal is not read as marks.
  //
  // In a fade the marks fall faster than the peak does (NR2 swings them by some 20 dB within
  // a second at the bottom of a 15 dB fade, since the input level cannot lift a tone under the
  // noise): at the end of every mark of at least kTopMarkTicks whose top lies under the peak,
  // the peak drops to that top, by at most kTopDropDb a mark, so the threshold follows the
  // fade mark by mark. Only marks of kTopMarkTicks and more count (at 35 and 40 WPM only the
  // dashes), as a short mark in deep noise often tops out far under the marks around it.
  //
  // Once a mark is under way, the noise term it ends at lies kMarkEndNoiseDb lower than the
  // one a gap must rise over to start it. Where the marks are weak (the bottom of a fade, deep
  // noise) the threshold sits on the noise term, and their dips reach a few dB under it: a
  // weak dash was split in two, a dot cut short. The start keeps the full distance, so the
  // noise in the gaps starts no more marks than before. While the start of a signal is held
  // for its speed estimate the end keeps the full distance too: a fast sender's element gaps,
  // read there with the detection of 20 WPM, dip less, and joined elements spoil the estimate.
  static constexpr double kBelowPeakDb = 25.0;
  static constexpr double kPeakDecayDb = 0.04;
  static constexpr int kTopMarkTicks = 14;
  static constexpr double kTopDropDb = 4.0;
  static constexpr double kStartPeakDb = -47.0;
  static constexpr double kAboveNoiseDb = 12.0;
  static constexpr double kMarkEndNoiseDb = 3.0;
  static constexpr double kNoiseFallRate = 1.0 / 8;     // of a tick under the noise
  static constexpr double kNoiseRiseRate = 1.0 / 2048;  // of one over it
  static constexpr int kHighestDb = -50;
  // For a fast sender the threshold may also lie halfway between where its marks and its
  // gaps actually lie, where that is lower than the rule above: at 35 and 40 WPM in deep
  // noise the fixed distances from the peak and the noise sit high for the weaker marks
  // (measured over the grid; not traced mark by mark). The marks' level is the mean level of
  // each mark of at least half a dot, averaged over the last few marks (kMarkLevelRate a
  // mark); the gaps' is the median of their unfiltered ticks (the -90 dB floor included),
  // tracked kGapStepDb a tick, and both move with the automatic input level. It holds only
  // once kSliceMarks marks were measured, never while a start is held for its speed estimate
  // nor in a pause of kSlicePauseDots dots (the noise there would start marks), and never
  // under the noise term by more than kSliceFloorDb. At 20 WPM, in the bottoms of fades, it
  // gave nothing: there the halfway point lies over the noise term, and a smaller fraction
  // costs the steady -3 dB cells what it gains.
  static constexpr int kSliceMaxDotTicks = 16;
  static constexpr double kSliceFraction = 0.5;
  static constexpr double kSliceFloorDb = 4.0;
  static constexpr double kMarkLevelRate = 1.0 / 2;
  static constexpr double kGapStepDb = 0.25;
  static constexpr int kSliceMarks = 3;
  static constexpr int kSlicePauseDots = 10;

  int followTone(const int* levels, int base, int tone) override;
  int tickThreshold(int threshold, bool automatic) override;
  void levelJudged(int raw, int level, int threshold) override;
  int sweepThreshold(int lowest, int highest) override;
  void reset() override;
  // How many dB the tick level moves per dB of input in the noise mode in use (NR2 4, NR1 2,
  // off 1): the threshold's distances are made for NR2 and scale with it.
  void setLevelLaw(int dbPerDb) { law_ = dbPerDb / 4.0; }
  // The hysteresis from the next tick on, in dB either side of the threshold.
  void setHysteresis(int db) { hysteresis_ = db; }
  // The dot length the decoder reads with, in ticks, and whether the start of a signal is
  // being held back to estimate its speed: they set the onset's hysteresis.
  void setSending(int dotTicks, bool acquiring) {
    dotTicks_ = dotTicks;
    acquiring_ = acquiring;
  }
  // The automatic input level moved the spectrum by blockDb (2 dB per dB of gain): the held
  // peaks move with it, so they compare stations as they arrive, not as the gain left them.
  void spectrumShifted(double blockDb);

 private:
  static constexpr int kBins = kMaxToneBin - kMinToneBin + 1;
  std::array<double, kBins> held_{};
  bool heldPrimed_ = false;
  int leader_ = -1;
  int leaderBlocks_ = 0;
  bool mark_ = false;
  double peakDb_ = kStartPeakDb;
  double noiseDb_ = -90.0;  // the scale's floor
  int threshold_ = static_cast<int>(kStartPeakDb - kBelowPeakDb);
  int markThreshold_ = threshold_;  // the automatic threshold a mark under way ends at
  double law_ = 1.0;
  int hysteresis_ = kHysteresisDb;
  int dotTicks_ = 20;
  bool acquiring_ = false;
  int markTop_ = -90;  // the highest level of the mark under way
  int markTicks_ = 0;
  double markSum_ = 0.0;  // of the levels of the mark under way
  double markLevelDb_ = kStartPeakDb;
  int markLevels_ = 0;  // marks measured since the reset
  double gapLevelDb_ = -90.0;
  int sinceMark_ = 0;  // ticks
};

}  // namespace sparkwheel

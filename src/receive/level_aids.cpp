#include "receive/level_aids.h"

#include <algorithm>
#include <cmath>

#include "receive/tone_level.h"

namespace sparkwheel {

namespace {
constexpr int kShownBins = 29;  // base .. base + 28
}

void LevelAids::reset() {
  held_.fill(kMinLevelDb);
  heldPrimed_ = false;
  leader_ = -1;
  leaderBlocks_ = 0;
  mark_ = false;
  markTop_ = kMinLevelDb;
  markTicks_ = 0;
  markSum_ = 0.0;
  markLevelDb_ = kStartPeakDb;
  markLevels_ = 0;
  gapLevelDb_ = kMinLevelDb;
  sinceMark_ = 0;
  peakDb_ = kStartPeakDb;
  noiseDb_ = kMinLevelDb;
  threshold_ = static_cast<int>(kStartPeakDb - kBelowPeakDb);
  markThreshold_ = threshold_;
}

int LevelAids::followTone(const int* levels, int base, int tone) {
  if (!heldPrimed_) {
    held_.fill(kMinLevelDb);
    heldPrimed_ = true;
  }
  for (auto& h : held_) h -= kHoldDecayDb;
  for (int k = 0; k < kShownBins; ++k) {
    const int bin = base + k;
    if (bin < kMinToneBin || bin > kMaxToneBin) continue;
    auto& h = held_[static_cast<std::size_t>(bin - kMinToneBin)];
    h = std::max(h, static_cast<double>(levels[k]));
  }
  // The strongest held peak of the bins shown (the base bin itself is no candidate).
  int best = -1;
  double bestHeld = kMinLevelDb;
  for (int bin = std::max(base + 1, kMinToneBin);
       bin <= std::min(base + kShownBins - 1, kMaxToneBin); ++bin) {
    const double h = held_[static_cast<std::size_t>(bin - kMinToneBin)];
    if (h > bestHeld) {
      bestHeld = h;
      best = bin;
    }
  }
  const int t = std::clamp(tone, kMinToneBin, kMaxToneBin);
  const double toneHeld = held_[static_cast<std::size_t>(t - kMinToneBin)];
  if (best < 0 || best == tone || bestHeld < toneHeld + kMoveMarginDb) {
    leader_ = -1;
    leaderBlocks_ = 0;
    return -1;
  }
  if (bestHeld >= toneHeld + kJumpDb) {
    leader_ = -1;
    leaderBlocks_ = 0;
    return best;
  }
  if (best != leader_) {
    leader_ = best;
    leaderBlocks_ = 0;
  }
  if (++leaderBlocks_ < kMoveBlocks) return -1;
  leader_ = -1;
  leaderBlocks_ = 0;
  return best;
}

void LevelAids::spectrumShifted(double blockDb) {
  for (auto& h : held_) h += blockDb;
  // The tick level moves twice as far as the block spectrum (NR2; less with weaker laws).
  const double tickDb = 2.0 * blockDb * law_;
  markLevelDb_ += tickDb;
  gapLevelDb_ = std::max<double>(kMinLevelDb, gapLevelDb_ + tickDb);
}

int LevelAids::tickThreshold(int threshold, bool automatic) {
  if (mark_) return (automatic ? markThreshold_ : threshold) - hysteresis_;
  if (automatic) threshold = threshold_;
  // The onset's margin for NR2, then scaled toward the full one as the level law weakens.
  const int nr2 = acquiring_
                      ? kHysteresisDb
                      : std::clamp(dotTicks_ / kSlowDotTicks, kOnsetHysteresisDb, kHysteresisDb);
  const int onset = static_cast<int>(std::lround(kHysteresisDb - (kHysteresisDb - nr2) * law_));
  return threshold + std::min(onset, hysteresis_);
}

void LevelAids::levelJudged(int raw, int level, int threshold) {
  const bool wasMark = mark_;
  mark_ = level > threshold;
  if (mark_) {
    if (!wasMark) {
      markTop_ = level;
      markTicks_ = 0;
      markSum_ = 0.0;
    }
    markTop_ = std::max(markTop_, level);
    ++markTicks_;
    markSum_ += level;
    sinceMark_ = 0;
  } else {
    if (wasMark) {
      // A mark has just ended.
      if (markTicks_ >= kTopMarkTicks && markTop_ < peakDb_) {
        peakDb_ = std::max<double>(markTop_, peakDb_ - kTopDropDb * law_);
      }
      if (2 * markTicks_ >= dotTicks_) {
        const double m = markSum_ / markTicks_;
        markLevelDb_ = markLevels_ == 0 ? m : markLevelDb_ + (m - markLevelDb_) * kMarkLevelRate;
        ++markLevels_;
      }
    }
    ++sinceMark_;
    const double step = kGapStepDb * law_;
    gapLevelDb_ += raw > gapLevelDb_ ? step : raw < gapLevelDb_ ? -step : 0.0;
    gapLevelDb_ = std::max<double>(kMinLevelDb, gapLevelDb_);
  }
  const double l = level;
  peakDb_ = std::max(l, peakDb_ - kPeakDecayDb * law_);
  // The noise: the unfiltered level (the rank filter reads a gap at its second lowest tick,
  // which would hide it) of every tick, falling fast and rising slowly, so it lies along the
  // bottom of the gaps and the marks and the tails after them barely lift it. Every tick
  // counts, not only the gaps: noise that rises into the threshold is judged a mark, and
  // would then never be measured.
  const double r = raw;
  noiseDb_ += (r - noiseDb_) * (r < noiseDb_ ? kNoiseFallRate : kNoiseRiseRate);
  const double peakTerm = peakDb_ - kBelowPeakDb * law_;
  const double noiseTerm = noiseDb_ + kAboveNoiseDb * law_;
  threshold_ = std::clamp(static_cast<int>(std::max(peakTerm, noiseTerm)), kMinLevelDb, kHighestDb);
  const double markEnd = acquiring_ ? noiseTerm : noiseTerm - kMarkEndNoiseDb * law_;
  markThreshold_ =
      std::clamp(static_cast<int>(std::max(peakTerm, markEnd)), kMinLevelDb, kHighestDb);
  if (dotTicks_ <= kSliceMaxDotTicks && !acquiring_ && markLevels_ >= kSliceMarks &&
      sinceMark_ < kSlicePauseDots * dotTicks_) {
    const double slice = gapLevelDb_ + kSliceFraction * (markLevelDb_ - gapLevelDb_);
    const int s = static_cast<int>(std::max(slice, noiseTerm - kSliceFloorDb * law_));
    if (s < threshold_) {
      threshold_ = std::max(s, kMinLevelDb);
      markThreshold_ = std::min(markThreshold_, threshold_);
    }
  }
}

int LevelAids::sweepThreshold(int, int) {
  return threshold_;
}

}  // namespace sparkwheel

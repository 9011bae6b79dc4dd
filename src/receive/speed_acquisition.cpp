#include "receive/speed_acquisition.h"

#include <algorithm>
#include <cmath>

#include "receive/decoder.h"
#include "receive/tone_level.h"

namespace sparkwheel {

namespace {

constexpr double kEstimateTickMs = 2.897;
// Two clusters of lengths lie at least this far apart (a dash is three dots, a letter gap
// three element gaps; the detector's widening of marks narrows it).
constexpr double kClusterRatio = 1.6;

// Sorts v[0 .. n) and finds the widest ratio step that leaves at least minUpper values above
// it; returns the index of the first value of the upper cluster, or 0 when no step reaches
// kClusterRatio.
int splitClusters(int* v, int n, int minUpper) {
  std::sort(v, v + n);
  int split = 0;
  double best = kClusterRatio;
  for (int i = 1; i <= n - minUpper; ++i) {
    const double ratio = static_cast<double>(v[i]) / std::max(1, v[i - 1]);
    if (ratio >= best) {
      best = ratio;
      split = i;
    }
  }
  return split;
}

int median(const int* v, int n) {
  return v[n / 2];
}

}  // namespace

bool guessSpeed(const int* marks, const int* gaps, int count, SpeedGuess& guess) {
  if (count < 2 || count > SpeedAcquisition::kTones) return false;
  std::array<int, SpeedAcquisition::kTones> m{}, g{};
  std::copy(marks, marks + count, m.begin());
  std::copy(gaps + 1, gaps + count, g.begin());
  const int gapCount = count - 1;

  // Element gaps: the lowest cluster of the quiet lengths (inside characters). A single
  // longest quiet is a letter or word gap like any other.
  const int gapSplit = splitClusters(g.data(), gapCount, 1);
  const int elementGap = median(g.data(), gapSplit > 0 ? gapSplit : gapCount);
  if (elementGap <= 0) return false;

  int dot = 0, dash = 0;
  // A single longest tone is no cluster of its own: in deep noise it is two elements whose
  // gap was lost (a dash and a dot run together stand some 1.7 times a dash), and taking it
  // for the dashes would take the dashes for dots.
  if (const int markSplit = splitClusters(m.data(), count, 2); markSplit > 0) {
    dot = median(m.data(), markSplit);
    dash = median(m.data() + markSplit, count - markSplit);
  } else {
    // One kind only: dots are about as long as the element gaps, dashes three times that.
    const int all = median(m.data(), count);
    if (all < 2 * elementGap) {
      dot = all;
      dash = 3 * all;
    } else {
      dash = all;
      dot = std::max(1, all / 3);
    }
  }
  if (dash < 2 * dot || dash > 6 * dot) return false;

  // Letter gaps: the next cluster above the element gaps, below word gaps.
  int letterGap = 0;
  if (gapSplit > 0) {
    int upper[SpeedAcquisition::kTones];
    int n = 0;
    for (int i = gapSplit; i < gapCount; ++i)
      if (g[static_cast<std::size_t>(i)] <= 5 * elementGap)
        upper[n++] = g[static_cast<std::size_t>(i)];
    if (n > 0) letterGap = median(upper, n);
  }
  if (letterGap == 0) letterGap = 3 * elementGap;

  guess.dashThreshold = std::min(2 * dot, (dot + dash) / 2);
  guess.letterThreshold = std::min(2 * elementGap, (elementGap + letterGap) / 2);
  guess.charsPerMinute =
      static_cast<int>(300000.0 / ((6.0 * letterGap + 10.0 * elementGap + 10.0 * dot + 4.0 * dash) *
                                   kEstimateTickMs) +
                       0.5);
  return guess.dashThreshold > 0 && guess.letterThreshold > 0;
}

int SpeedAcquisition::dotTicks() const {
  return decoder_.dashThreshold() / 2;
}

void SpeedAcquisition::reset() {
  if (state_ == State::Collecting) release(false);
  state_ = State::Waiting;
  quiet_ = 0;
}

void SpeedAcquisition::decoderTick(int level, int threshold) {
  if (!on()) {
    if (state_ == State::Collecting) release(false);
    state_ = State::Waiting;
    decoder_.decoderTick(level, threshold);
    return;
  }
  const bool mark = level > threshold;
  if (toneMoved()) {
    // Another station: what was held of the last one is not its timing. While passing, the
    // new one is acquired from its next tone.
    if (state_ == State::Collecting) held_ = 0;
    state_ = State::Waiting;
  }
  switch (state_) {
    case State::Waiting:
      if (!mark) {
        decoder_.decoderTick(level, threshold);
        return;
      }
      // A signal starts: its first estimate comes from its own tones.
      state_ = State::Collecting;
      held_ = 0;
      tones_ = 0;
      inMark_ = false;
      run_ = 0;
      decoder_.restartSpeedSamples();
      collect(level, threshold);
      return;
    case State::Collecting:
      collect(level, threshold);
      return;
    case State::Passing:
      decoder_.decoderTick(level, threshold);
      quiet_ = mark ? 0 : quiet_ + 1;
      if (quiet_ >= kQuietTicks) state_ = State::Waiting;
      return;
  }
}

bool SpeedAcquisition::toneMoved() {
  if (tone_ == nullptr) return false;
  const int bin = tone_->toneBin();
  const bool moved = toneBin_ >= 0 && std::abs(bin - toneBin_) > kStationBins;
  toneBin_ = bin;
  return moved;
}

void SpeedAcquisition::collect(int level, int threshold) {
  levels_[static_cast<std::size_t>(held_)] = static_cast<std::int16_t>(level);
  thresholds_[static_cast<std::size_t>(held_)] = static_cast<std::int16_t>(threshold);
  ++held_;
  const bool mark = level > threshold;
  if (mark != inMark_) {
    if (inMark_) {
      marks_[static_cast<std::size_t>(tones_++)] = run_;
    } else if (tones_ > 0) {
      gaps_[static_cast<std::size_t>(tones_)] = run_;
    }
    inMark_ = mark;
    run_ = 0;
  }
  ++run_;
  if (tones_ >= kTones) {
    release(true);
  } else if (!inMark_ && run_ >= kQuietTicks) {
    release(tones_ >= kMinTones);
  } else if (held_ >= kMaxHeldTicks) {
    release(tones_ >= kMinTones);
  }
}

void SpeedAcquisition::release(bool estimate) {
  SpeedGuess guess;
  if (estimate && guessSpeed(marks_.data(), gaps_.data(), tones_, guess)) {
    decoder_.presetSpeed(guess.dashThreshold, guess.letterThreshold, guess.charsPerMinute);
  }
  const int count = held_;
  held_ = 0;
  state_ = State::Passing;
  quiet_ = inMark_ ? 0 : run_;
  for (int i = 0; i < count; ++i) {
    decoder_.decoderTick(levels_[static_cast<std::size_t>(i)],
                         thresholds_[static_cast<std::size_t>(i)]);
  }
  if (quiet_ >= kQuietTicks) state_ = State::Waiting;
}

}  // namespace sparkwheel

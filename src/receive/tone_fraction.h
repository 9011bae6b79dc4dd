// Where between two tone bins the followed tone lies. The tone bins are 21.5 Hz apart, and a
// tone half way between two (700 Hz lies between 689 and 711) is measured 11 Hz off: the tick
// level's term at the bin's centre then reads the tone some dB low against noise that reads
// the same at any frequency, which at the bottom of a fade or in deep noise costs marks. The
// block spectrum's peak shape around the tone bin tells the offset.
#pragma once

#include <array>
#include <cmath>

#include "receive/frequency_table.h"

namespace sparkwheel {

class ToneFraction {
 public:
  // The share of each block's spectrum kept from the blocks before (about a second): the
  // marks, far stronger than the noise around them, outweigh the gaps in the sums, so the
  // offset comes from the tone, not from whatever the noise did in a pause.
  static constexpr double kKeep = 0.9;

  void reset();
  // Once a block: spectrum[b] is the block spectrum's magnitude at bin b (the tone bins and
  // one either side are read), toneBin the bin the tone follow holds. Every bin is summed, so
  // a tone half way between two bins, which the follow may hand from one to the other, keeps
  // its offset across the move.
  void update(const double* spectrum, int toneBin);
  // The tone's frequency in bins: the vertex of a parabola through the logarithms of the
  // summed magnitudes around the largest of toneBin and its two neighbours (so within 1.5 bins
  // of toneBin); toneBin itself while they show no peak.
  double toneBin() const { return bin_ + std::round(offset_ * kSteps) / kSteps; }
  // The offset in steps of 1/kSteps of a bin (a level error of some 0.001 dB at most), so the
  // term's tables are made again only when the estimate has moved, not every block.
  static constexpr int kSteps = 32;

 private:
  static constexpr int kFirst = kMinToneBin - 1;
  std::array<double, kMaxToneBin - kMinToneBin + 3> sums_{};
  int bin_ = kDefaultToneBin;
  double offset_ = 0.0;
};

}  // namespace sparkwheel

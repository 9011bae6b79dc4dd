// Where within the followed tone bin the tone lies. The tone bins are 21.5 Hz apart, and a
// tone half way between two (700 Hz lies between 689 and 711) was measured 11 Hz off, at the
// bin's centre; measured at its own frequency, such a tone reads better in deep noise and at
// the bottom of fades. The block spectrum's peak shape around the tone bin tells the offset.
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
  // The offset in steps of 1/kSteps of a bin (a level error of some 0.001 dB at most), so the
  // term's tables are made again only when the estimate has moved, not every block.
  static constexpr int kSteps = 32;
  // How far the bin's sum must stand over the mean of its neighbours' (natural log of the
  // ratio; 1.5 dB) to be taken for a tone's peak. A steady tone's stands some 4 dB over them
  // (3.7 at the bin's centre, 4.2 half way to a neighbour), a weak one in noise 3; noise alone,
  // summed over a second, within a few tenths of a dB.
  static constexpr double kPeakLog = 0.345;

  void reset();
  // Once a block: spectrum[b] is the block spectrum's magnitude at bin b (the tone bins and
  // one either side are read), toneBin the bin the tone follow holds. Every bin is summed, so
  // a tone half way between two bins, which the follow may hand from one to the other, keeps
  // its offset across the move.
  void update(const double* spectrum, int toneBin);
  // The tone's offset from the centre of the bin last given, within +/- 0.5 bin: the vertex
  // of a parabola through the logarithms of the summed magnitudes of the bin and its two
  // neighbours, held to the bin's own width (the follow, or the operator, chose the bin; a
  // peak beyond it is not this bin's tone); 0 while they show no tone's peak.
  double offset() const { return std::round(offset_ * kSteps) / kSteps; }
  double toneBin() const { return bin_ + offset(); }

 private:
  static constexpr int kFirst = kMinToneBin - 1;
  std::array<double, kMaxToneBin - kMinToneBin + 3> sums_{};
  int bin_ = kDefaultToneBin;
  double offset_ = 0.0;
};

}  // namespace sparkwheel

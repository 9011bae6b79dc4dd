#include "receive/tone_fraction.h"

#include <algorithm>
#include <cmath>

namespace sparkwheel {

void ToneFraction::reset() {
  sums_.fill(0.0);
  bin_ = kDefaultToneBin;
  offset_ = 0.0;
}

void ToneFraction::update(const double* spectrum, int toneBin) {
  for (std::size_t k = 0; k < sums_.size(); ++k) {
    sums_[k] = sums_[k] * kKeep + spectrum[kFirst + static_cast<int>(k)];
  }
  bin_ = std::clamp(toneBin, kMinToneBin, kMaxToneBin);
  offset_ = 0.0;
  const auto at = static_cast<std::size_t>(bin_ - kFirst);
  if (!(sums_[at - 1] > 0.0 && sums_[at] > 0.0 && sums_[at + 1] > 0.0)) return;
  const double a = std::log(sums_[at - 1]), b = std::log(sums_[at]), c = std::log(sums_[at + 1]);
  const double curve = a - 2.0 * b + c;
  // Only a tone's peak says where the tone lies: over noise alone the parabola points at
  // wherever the noise happens to stand highest, and a level read there lies above the noise
  // the threshold was set for (a hand-set tone in a band of noise then read it as text).
  if (!(-0.5 * curve > kPeakLog)) return;
  offset_ = std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
}

}  // namespace sparkwheel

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
  // The tone follow holds its bin against a neighbour that leads by less than its margin, so
  // the peak is looked for around the larger of the bin and its neighbours.
  bin_ = std::clamp(toneBin, kMinToneBin, kMaxToneBin);
  const auto sum = [this](int bin) { return sums_[static_cast<std::size_t>(bin - kFirst)]; };
  int centre = bin_;
  for (const int b : {bin_ - 1, bin_ + 1}) {
    if (b >= kMinToneBin && b <= kMaxToneBin && sum(b) > sum(centre)) centre = b;
  }
  offset_ = 0.0;
  if (!(sum(centre - 1) > 0.0 && sum(centre) > 0.0 && sum(centre + 1) > 0.0)) return;
  const double a = std::log(sum(centre - 1)), b = std::log(sum(centre)),
               c = std::log(sum(centre + 1));
  const double curve = a - 2.0 * b + c;
  if (!(curve < 0.0)) return;
  offset_ = centre - bin_ + std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
}

}  // namespace sparkwheel

#include "receive/input_level.h"

#include <algorithm>
#include <cmath>

namespace sparkwheel {

namespace {
// Below this (dB of 1 LSB) a block is silence and leaves the gain where it is.
constexpr double kSilenceDb = -10.0;
// A sine of peak A has the power A^2 / 2: +3.01 dB turns a block power into a tone peak.
constexpr double kSinePeakDb = 3.0103;
}  // namespace

void InputLevel::reset() {
  primed_ = false;
  envelopeDb_ = 0;
  powers_.fill(0.0);
  powerCount_ = 0;
  next_ = 0;
  gainDb_ = 0;
  gain_ = 1.0;
}

void InputLevel::process(double* held, int heldLength, double* y, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += y[i] * y[i];
  const double mean = n > 0 ? sum / n : 0.0;
  const double powerDb = mean > 0 ? 10.0 * std::log10(mean) + kSinePeakDb : kSilenceDb - 1;

  double gainDb = gainDb_;
  if (powerDb > kSilenceDb) {
    envelopeDb_ = primed_ ? std::max(powerDb, envelopeDb_ - kReleaseDbPerBlock) : powerDb;
    primed_ = true;
    powers_[static_cast<std::size_t>(next_)] = powerDb;
    next_ = (next_ + 1) % kFloorBlocks;
    powerCount_ = std::min(powerCount_ + 1, kFloorBlocks);
    const double floorDb = *std::min_element(powers_.begin(), powers_.begin() + powerCount_);
    gainDb = std::min(kTargetDb - envelopeDb_, kTargetDb - kFloorMarginDb - floorDb);
    gainDb = std::clamp(gainDb, -kMaxGainDb, kMaxGainDb);
  }
  const double gain = std::pow(10.0, gainDb / 20.0);
  const double heldScale = gain / gain_;
  if (heldScale != 1.0) {
    for (int i = 0; i < heldLength; ++i) held[i] *= heldScale;
  }
  for (int i = 0; i < n; ++i) y[i] *= gain;
  gainDb_ = gainDb;
  gain_ = gain;
}

void InputLevel::release(double* held, int heldLength) {
  for (int i = 0; i < heldLength; ++i) held[i] /= gain_;
  reset();
}

}  // namespace sparkwheel

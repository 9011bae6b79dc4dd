#include "receive/tone_magnitude.h"

#include <cmath>

namespace sparkwheel {

namespace {
// The transform's and the window's own constants, so an even bin reads as the spectrum does.
constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;
}  // namespace

void ToneMagnitude::prepare(int toneBin) {
  for (int i = 0; i < kLength; ++i) {
    const double h = 0.54 - 0.46 * std::cos(kTwoPi * i / (kLength - 1));
    const double angle = 2.0 * kPi * toneBin * i / 512.0;
    cos_[static_cast<std::size_t>(i)] = h * std::cos(angle);
    sin_[static_cast<std::size_t>(i)] = h * std::sin(angle);
  }
  bin_ = toneBin;
}

double ToneMagnitude::magnitude(const double* v, int toneBin, double gain) {
  if (toneBin != bin_) prepare(toneBin);
  double re = 0, im = 0;
  for (int i = 0; i < kLength; ++i) {
    re += v[i] * cos_[static_cast<std::size_t>(i)];
    im += v[i] * sin_[static_cast<std::size_t>(i)];
  }
  return std::sqrt(re * re + im * im) * gain;
}

}  // namespace sparkwheel

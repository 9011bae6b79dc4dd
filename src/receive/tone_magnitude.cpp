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

double ToneMagnitude::averagedMagnitude(const double* v, int toneBin, double gain, int ticks) {
  if (toneBin != bin_) {
    // The terms of another frequency do not add up with these.
    prepare(toneBin);
    re_.fill(0.0);
    im_.fill(0.0);
  }
  double re = 0, im = 0;
  for (int i = 0; i < kLength; ++i) {
    re += v[i] * cos_[static_cast<std::size_t>(i)];
    im += v[i] * sin_[static_cast<std::size_t>(i)];
  }
  re_[static_cast<std::size_t>(next_)] = re;
  im_[static_cast<std::size_t>(next_)] = im;
  ticks = ticks < 1 ? 1 : ticks > kMaxAverage ? kMaxAverage : ticks;
  double sr = 0, si = 0;
  for (int k = 0; k < ticks; ++k) {
    const auto at = static_cast<std::size_t>((next_ - k + kMaxAverage) % kMaxAverage);
    sr += re_[at];
    si += im_[at];
  }
  next_ = (next_ + 1) % kMaxAverage;
  return std::sqrt(sr * sr + si * si) / ticks * gain;
}

}  // namespace sparkwheel

#include "receive/tone_magnitude.h"

#include <cmath>

namespace sparkwheel {

namespace {
// The transform's and the window's own constants, so an even bin reads as the spectrum does.
constexpr double kPi = 3.1415926;
constexpr double kTwoPi = 6.2831852;

double hamming(int i, int length) {
  return 0.54 - 0.46 * std::cos(kTwoPi * i / (length - 1));
}
}  // namespace

void ToneMagnitude::prepare(int toneBin, double offset, int length) {
  double full = 0, sum = 0;
  for (int i = 0; i < kLength; ++i) full += hamming(i, kLength);
  for (int i = 0; i < length; ++i) {
    const double h = hamming(i, length);
    const double angle = 2.0 * kPi * (toneBin + offset) * i / 512.0;
    cos_[static_cast<std::size_t>(i)] = h * std::cos(angle);
    sin_[static_cast<std::size_t>(i)] = h * std::sin(angle);
    sum += h;
  }
  // A steady tone's term is its amplitude times the window's sum over two.
  scale_ = full / sum;
  bin_ = toneBin;
  offset_ = offset;
  length_ = length;
}

double ToneMagnitude::magnitude(const double* v, int toneBin, double gain) {
  if (toneBin != bin_ || offset_ != 0.0 || length_ != kLength) prepare(toneBin, 0.0, kLength);
  double re = 0, im = 0;
  for (int i = 0; i < kLength; ++i) {
    re += v[i] * cos_[static_cast<std::size_t>(i)];
    im += v[i] * sin_[static_cast<std::size_t>(i)];
  }
  return std::sqrt(re * re + im * im) * gain;
}

double ToneMagnitude::averagedMagnitude(const double* v, int toneBin, double gain, int ticks) {
  return averagedMagnitude(v, kLength, toneBin, 0.0, gain, ticks);
}

double ToneMagnitude::averagedMagnitude(const double* v, int length, int toneBin, double gain,
                                        int ticks) {
  return averagedMagnitude(v, length, toneBin, 0.0, gain, ticks);
}

double ToneMagnitude::averagedMagnitude(const double* v, int length, int toneBin, double offset,
                                        double gain, int ticks) {
  length = length < 2 ? 2 : length > kLength ? kLength : length;
  if (toneBin != bin_) {
    // The terms of another frequency do not add up with these.
    prepare(toneBin, offset, length);
    re_.fill(0.0);
    im_.fill(0.0);
  } else if (length != length_ || offset != offset_) {
    prepare(toneBin, offset, length);
  }
  double re = 0, im = 0;
  for (int i = 0; i < length; ++i) {
    re += v[i] * cos_[static_cast<std::size_t>(i)];
    im += v[i] * sin_[static_cast<std::size_t>(i)];
  }
  // Held scaled, so the terms of a window that has just changed length still average with
  // those before it.
  re_[static_cast<std::size_t>(next_)] = re * scale_;
  im_[static_cast<std::size_t>(next_)] = im * scale_;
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

// The tick level's magnitude taken at the tone's own frequency: one term of the transform of
// the (noise-reduced) window at the tone bin's centre, with the same window as the tick
// spectrum. The tick spectrum's bins are twice as wide as the tone steps, so its bin
// floor(b / 2) lies half a bin off the tone of every odd tone bin b and reads it some dB low.
#pragma once

#include <array>

namespace sparkwheel {

class ToneMagnitude {
 public:
  static constexpr int kLength = 256;
  // |sum of v[i] h[i] gain e^(-j 2 pi b i / 512)|, i < 256, for the tone bin b (8 .. 44):
  // at even bins exactly the tick spectrum's bin b / 2.
  double magnitude(const double* v, int toneBin, double gain);
  // The same averaged over the last `ticks` ticks (1 .. kMaxAverage) as complex values: NR1
  // and NR2 start every window's autocorrelation at phase 0, so the tone adds up from tick to
  // tick and the noise does not, which narrows the detection bandwidth. Averaging over about
  // half a dot narrows it as far as the dots allow.
  double averagedMagnitude(const double* v, int toneBin, double gain, int ticks);
  static constexpr int kMaxAverage = 16;
  // The same over the first `length` values of v (2 .. kLength) with a window of that length,
  // scaled so a steady tone reads as it does over kLength: the noise reduction over a shorter
  // window leaves fewer lags. Terms of different lengths average together.
  double averagedMagnitude(const double* v, int length, int toneBin, double gain, int ticks);
  // The same at `offset` bins (-0.5 .. 0.5) from the tone bin's centre. The ticks before are
  // dropped when the tone bin changes; a new offset within the bin (the estimate of where the
  // tone lies settling, in steps of a few hundredths of a bin) turns the terms by hundredths
  // of a radian, so they are kept.
  double averagedMagnitude(const double* v, int length, int toneBin, double offset, double gain,
                           int ticks);

 private:
  void prepare(int toneBin, double offset, int length);
  int bin_ = -1;
  double offset_ = 0.0;
  int length_ = kLength;
  double scale_ = 1.0;  // a steady tone's term over kLength against one over length_
  std::array<double, kLength> cos_{}, sin_{};
  std::array<double, kMaxAverage> re_{}, im_{};  // the last ticks' terms, a ring
  int next_ = 0;
};

}  // namespace sparkwheel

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

 private:
  void prepare(int toneBin);
  int bin_ = -1;
  std::array<double, kLength> cos_{}, sin_{};
};

}  // namespace sparkwheel

// Five-point running median: removes single-sample impulse noise and keeps steps and tones.
#pragma once

#include <array>

namespace sparkwheel {

class MedianFilter {
 public:
  void reset();
  // y[i] := median of x[i-4] .. x[i]; the four samples before x[0] are the previous call's
  // last four (zero after reset). n >= 4.
  void process(const double* x, double* y, int n);

 private:
  std::array<double, 4> history_{};
};

}  // namespace sparkwheel

// NR1 and NR2: a 300-sample window replaced by its autocorrelation, or by the autocorrelation
// of its autocorrelation, which keeps periodic signals and flattens noise that is not. The
// receive aids may take a shorter window.
#pragma once

#include <array>

namespace sparkwheel {

enum class NoiseMode : int { Off = 0, Nr1 = 1, Nr2 = 2 };

inline constexpr int kTickWindow = 300;

class NoiseReducer {
 public:
  void reset() {}
  // v[0 .. outLength-1] from w[0 .. 299]; v[0] is always 0. outLength <= 300.
  void process(NoiseMode mode, const double* w, double* v, int outLength);
  // The same over a window of n samples, w[0 .. n-1] (n <= 300, outLength <= n): NR1 and NR2
  // over fewer samples, for dots too short for the whole window.
  void process(NoiseMode mode, const double* w, int n, double* v, int outLength);

 private:
  std::array<double, kTickWindow> first_{};  // NR2's intermediate autocorrelation
};

}  // namespace sparkwheel

// NR1 and NR2: a 300-sample window replaced by its autocorrelation, or by the autocorrelation
// of its autocorrelation, which keeps periodic signals and flattens noise that is not.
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

 private:
  std::array<double, kTickWindow> first_{};  // NR2's intermediate autocorrelation
};

}  // namespace sparkwheel

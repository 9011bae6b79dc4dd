/*
 * Turns a window of samples into the values a tick is measured from, through no, one or two
 * autocorrelation passes, with first_ carrying the result between the two.
 */
#include "receive/signal_noise_reduction.h"

#include <algorithm>

#include "receive/signal_autocorrelation.h"

namespace sparkwheel {

namespace {
constexpr double kNoiseScale = 768.0;
}

void NoiseReducer::process(NoiseMode mode, const double* w, double* v, int outLength) {
  process(mode, w, kTickWindow, v, outLength);
}

void NoiseReducer::process(NoiseMode mode, const double* w, int n, double* v, int outLength) {
  switch (mode) {
    case NoiseMode::Nr1:
      autocorrelate(w, n, outLength, kNoiseScale, v);
      break;
    case NoiseMode::Nr2:
      autocorrelate(w, n, n, kNoiseScale, first_.data());
      // Lag zero sums the squares, noise included; left in, it would add first_[0] * first_[k] to
      // lag k of the second pass.
      first_[0] = 0.0;
      autocorrelate(first_.data(), n, outLength, kNoiseScale, v);
      break;
    case NoiseMode::Off:
    default:
      std::copy(w, w + outLength, v);
      break;
  }
  // Off loses its first sample here too.
  v[0] = 0.0;
}

}  // namespace sparkwheel

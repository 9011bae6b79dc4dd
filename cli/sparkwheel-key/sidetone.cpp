/*
 * Makes sidetone samples from a key state and a tone read at the start of each block. Ramp
 * position and phase carry over between blocks, so a ramp may span several of them.
 */
#include "sidetone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sparkwheel::cli {

// At 48000 samples a second the 5 ms ramp is 240 samples; the minimum of 1 keeps the division in
// render() valid.
SidetoneGenerator::SidetoneGenerator(double toneHz, int sampleRate, double amplitude)
    : toneHz_(toneHz),
      rate_(std::max(1, sampleRate)),
      amplitude_(amplitude),
      rampSamples_(std::max(1, static_cast<int>(std::lround(kEdgeMs * rate_ / 1000.0)))) {}

void SidetoneGenerator::render(float* out, std::size_t count) {
  // Read once a block: a change of tone or key lands at the next block.
  const bool down = down_.load(std::memory_order_relaxed);
  const double hz = toneHz_.load(std::memory_order_relaxed);
  const double step = hz > 0 ? hz / rate_ : 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (down && rampAt_ < rampSamples_) ++rampAt_;
    if (!down && rampAt_ > 0) --rampAt_;
    if (rampAt_ == 0 || step == 0.0) {
      out[i] = 0.0f;
      continue;
    }
    const double envelope =
        0.5 - 0.5 * std::cos(std::numbers::pi * rampAt_ / static_cast<double>(rampSamples_));
    out[i] = static_cast<float>(amplitude_ * envelope * std::sin(2 * std::numbers::pi * phase_));
    phase_ += step;
    // Keeps only the fraction of a cycle, so precision holds however long the tone sounds.
    phase_ -= std::floor(phase_);
  }
}

}  // namespace sparkwheel::cli

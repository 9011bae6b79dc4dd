// The automatic input level: a continuous gain on the conditioned samples, before the
// autocorrelations, chosen each block from the measured noise floor and signal peaks so the
// tone's tick level lands where the automatic threshold's range brackets it whatever the
// recording's or the receiver's level.
//
// Why on the samples: NR2 raises the level by about 4 dB per input dB (NR1 by 2), so the
// chain's fixed -90 .. 0 dB scale spans only about 22 dB of input and the threshold's range
// about 6 dB; no fixed gain serves a hot and a quiet input. Normalising the samples puts the
// signal into that narrow window before the nonlinear stages.
#pragma once

#include <array>

namespace sparkwheel {

class InputLevel {
 public:
  // The tone peak the gain aims at, as dB of 1 LSB (a -27 dBFS peak): its tick level then sits
  // some 10 dB above the top of the automatic threshold's range in every noise mode.
  static constexpr double kTargetDb = 63.3;
  // The noise floor is kept this far under the target, so a signal barely above the noise is
  // not pushed to the top with all the noise under it.
  static constexpr double kFloorMarginDb = 3.0;
  static constexpr double kReleaseDbPerBlock = 0.5;
  static constexpr int kFloorBlocks = 32;  // about three seconds
  static constexpr double kMaxGainDb = 60.0;

  void reset();
  // Measures the block y[0 .. n), chooses this block's gain and applies it to y and to the
  // samples still held from the previous block (held[0 .. heldLength), which carry the
  // previous gain), so that every analysis window sees one gain.
  void process(double* held, int heldLength, double* y, int n);

  // Hands the level back: the held samples return to the captured scale and the gain to 0 dB.
  void release(double* held, int heldLength);

  double gainDb() const { return gainDb_; }

 private:
  bool primed_ = false;
  double envelopeDb_ = 0;
  std::array<double, kFloorBlocks> powers_{};
  int powerCount_ = 0;
  int next_ = 0;
  double gainDb_ = 0;
  double gain_ = 1.0;
};

}  // namespace sparkwheel

// The 32 speed steps shared by the receive and transmit speed sliders and labels.
#pragma once

#include <string>

namespace sparkwheel {

struct SpeedScale {
  static constexpr int kSteps = 32;
  static constexpr int kDefaultStep = 15;  // 100/Min
  // Out-of-range steps are clamped to 0 .. kSteps - 1.
  static int clampStep(int step);
  // 25 + 5 * step characters per minute.
  static int charsPerMinute(int step);
  // Dot length in milliseconds: 6000 / charsPerMinute(step).
  static double unitMs(int step);
  // "100/Min"
  static std::string speedText(int cpm);
};

// Transmit element weights in units of the dot length.
struct ElementWeights {
  double dot = 1, dash = 3, letterSpace = 3, wordSpace = 7;
};

// The characters per minute the transmit speed label shows for a step and weights; with the
// default weights it is the step's own speed.
int transmitSpeed(int txSpeedStep, const ElementWeights& weights);

}  // namespace sparkwheel

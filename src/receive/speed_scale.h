// The 32 speed steps shared by the receive and transmit speed sliders and labels.
#pragma once

#include <optional>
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
  // Words per minute of the steps (PARIS, five characters a word): 5 + step, 5 ... 36.
  static constexpr int kMinWpm = 5;
  static constexpr int kMaxWpm = kMinWpm + kSteps - 1;
  static constexpr int wpmOfStep(int step) { return kMinWpm + step; }
  // The step of a speed in words per minute; none outside kMinWpm ... kMaxWpm.
  static constexpr std::optional<int> stepOfWpm(int wpm) {
    if (wpm < kMinWpm || wpm > kMaxWpm) return std::nullopt;
    return wpm - kMinWpm;
  }
};

// Transmit element weights in units of the dot length.
struct ElementWeights {
  double dot = 1, dash = 3, letterSpace = 3, wordSpace = 7;
};

// The characters per minute the transmit speed label shows for a step and weights; with the
// default weights it is the step's own speed.
int transmitSpeed(int txSpeedStep, const ElementWeights& weights);

}  // namespace sparkwheel

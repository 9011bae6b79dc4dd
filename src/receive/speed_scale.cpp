/*
 * Turns a speed step into characters per minute and a dot length, and works out a transmit speed
 * from the time one weighted word takes.
 */
#include "receive/speed_scale.h"

#include <algorithm>
#include <cmath>

namespace sparkwheel {

int SpeedScale::clampStep(int step) {
  return std::clamp(step, 0, kSteps - 1);
}

int SpeedScale::charsPerMinute(int step) {
  return 25 + 5 * clampStep(step);
}

double SpeedScale::unitMs(int step) {
  return 6000.0 / charsPerMinute(step);
}

std::string SpeedScale::speedText(int cpm) {
  return std::to_string(cpm) + "/Min";
}

int transmitSpeed(int txSpeedStep, const ElementWeights& w) {
  const double u = SpeedScale::unitMs(txSpeedStep);
  // Default weights at step 15: 12 + 10 + 9 + 12 + 7 = 50 dots of 60 ms, 3000 ms, so 100.
  double perWord = u * 4 * w.dash + u * 10 * w.dot + u * 9 + u * 4 * w.letterSpace;
  if (w.wordSpace > w.letterSpace) perWord += u * w.wordSpace;
  if (!(perWord > 0)) return 0;  // weights set to nothing: no meaningful speed
  return static_cast<int>(std::floor(300000.0 / perWord + 0.5));
}

}  // namespace sparkwheel

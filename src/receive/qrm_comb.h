// The "QRM" comb: averages each sample with the seven that follow it at whole periods of the
// tone, which reinforces the tone and thins out signals at other pitches.
#pragma once

#include <array>

namespace sparkwheel {

class QrmComb {
 public:
  // Offsets of the seven taps for a tone at block-spectrum bin `bin` (one period is 512 / bin
  // samples): floor(m * 512 / bin), m = 1..7.
  static std::array<int, 7> offsets(int bin);
  void reset() {}
  // In place over y[0 .. n-1]; the last offsets(bin)[6] samples stay as they are.
  void process(double* y, int n, int bin) const;
};

}  // namespace sparkwheel

// Nine-tick rank filter of the tone level: while the tone stands above the threshold short
// dips are bridged, while it is below short spikes are ignored.
#pragma once

#include <array>

namespace sparkwheel {

class RankFilter {
 public:
  void reset();
  // Pushes the tick's raw level and returns the filtered one: of the last nine raw levels
  // sorted ascending (s[0..8]), s[7] when threshold < s[4], otherwise s[1].
  int process(int raw, int threshold);

 private:
  // Newest last; silence until nine ticks have been seen.
  std::array<int, 9> history_{-90, -90, -90, -90, -90, -90, -90, -90, -90};
};

}  // namespace sparkwheel

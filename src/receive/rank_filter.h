// Rank filter of the tone level: while the tone stands above the threshold short dips are
// bridged, while it is below short spikes are ignored. Nine ticks long on the reference path;
// the receive aids shorten it for fast senders.
#pragma once

#include <array>

namespace sparkwheel {

class RankFilter {
 public:
  static constexpr int kLength = 9;

  void reset();
  // Pushes the tick's raw level and returns the filtered one: of the last nine raw levels
  // sorted ascending (s[0..8]), s[7] when threshold < s[4], otherwise s[1].
  int process(int raw, int threshold) { return process(raw, threshold, kLength); }
  // The same over the last `length` raw levels (odd, 3 .. 9: an even length counts as the odd
  // one above it, and the whole is held to that range): s[length - 2] when
  // threshold < s[length / 2], otherwise s[1]. So a dip or a spike of up to length / 2 ticks
  // is bridged or ignored.
  int process(int raw, int threshold, int length);

  // The length the receive aids filter with for a sender whose dot lasts dotTicks. The
  // analysis window (9 ticks) and the averaging over half a dot smear each mark into the gap
  // after it, so an element gap, one dot long, dips under the threshold for only some four
  // ticks once a dot is 13 ticks or shorter (30 WPM and faster): nine ticks, which bridge a
  // dip of four, join the elements around it. There three ticks keep the gaps; from 14 to 16
  // ticks (about 25 to 30 WPM) five; slower senders keep nine, which in deep noise erase the
  // spikes a shorter filter lets through.
  static int lengthForDot(int dotTicks);
  // After this many dots without a mark (longer than a word gap) the sender has paused or
  // ended, and until the next mark the aids filter with nine ticks again: a short filter
  // lets the bumps of the noise in a pause through as dots ("E" after the last word).
  static constexpr int kQuietDots = 10;

 private:
  // Newest last; silence until nine ticks have been seen.
  std::array<int, kLength> history_{-90, -90, -90, -90, -90, -90, -90, -90, -90};
};

}  // namespace sparkwheel

// Per-tick level streams for driving the decoder: marks and gaps given in ticks, or Morse
// written as dots and dashes with the timing of each kind of element.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "receive/tick_sink.h"

namespace sparkwheel::test_support {

// Levels well clear of the threshold on either side.
inline constexpr int kThreshold = -45;
inline constexpr int kMarkLevel = -20;
inline constexpr int kGapLevel = -80;

struct MorseTiming {
  int dot = 20, dash = 60, elementGap = 20, letterGap = 60, wordGap = 140;
};

class LevelStream {
 public:
  LevelStream& mark(int ticks);
  LevelStream& gap(int ticks);
  // Ticks exactly at the threshold: a gap to the character decoder, while the speed
  // measurement starts a tone on such a tick and ends one on it.
  LevelStream& atThreshold(int ticks);
  // '.' and '-' are elements; ' ' is a letter gap and '/' a word gap in place of the element
  // gap that would otherwise follow. The element gap after the last element is not added.
  LevelStream& morse(std::string_view code, const MorseTiming& timing = {});
  // Alternating mark and gap lengths, starting with a mark.
  LevelStream& pattern(std::initializer_list<int> marksAndGaps);
  const std::vector<int>& levels() const { return levels_; }
  // Hands every level to the sink with kThreshold.
  void feed(TickSink& sink) const;

 private:
  std::vector<int> levels_;
};

}  // namespace sparkwheel::test_support

/*
 * Builds a stream of per-tick levels by appending runs to one list, then replays it into a tick
 * sink. Calls return the stream itself, so they chain, and their order is the order in time. The
 * Morse and pattern builders both come down to marks and gaps.
 */
#include "receive/support/level_stream.h"

namespace sparkwheel::test_support {

LevelStream& LevelStream::mark(int ticks) {
  levels_.insert(levels_.end(), static_cast<std::size_t>(ticks), kMarkLevel);
  return *this;
}

LevelStream& LevelStream::gap(int ticks) {
  levels_.insert(levels_.end(), static_cast<std::size_t>(ticks), kGapLevel);
  return *this;
}

LevelStream& LevelStream::atThreshold(int ticks) {
  levels_.insert(levels_.end(), static_cast<std::size_t>(ticks), kThreshold);
  return *this;
}

LevelStream& LevelStream::morse(std::string_view code, const MorseTiming& timing) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '.' || c == '-') {
      mark(c == '.' ? timing.dot : timing.dash);
      const bool last = i + 1 == code.size();
      // A separator's gap replaces the element gap: with the default timing ".- ." gives 20 mark,
      // 20 gap, 60 mark, 60 gap, 20 mark.
      const bool separatorNext = !last && (code[i + 1] == ' ' || code[i + 1] == '/');
      if (!last && !separatorNext) gap(timing.elementGap);
    } else if (c == ' ') {
      gap(timing.letterGap);
    } else if (c == '/') {
      gap(timing.wordGap);
    }
  }
  return *this;
}

LevelStream& LevelStream::pattern(std::initializer_list<int> marksAndGaps) {
  bool isMark = true;
  for (int ticks : marksAndGaps) {
    if (isMark) {
      mark(ticks);
    } else {
      gap(ticks);
    }
    isMark = !isMark;
  }
  return *this;
}

void LevelStream::feed(TickSink& sink) const {
  for (int level : levels_) sink.decoderTick(level, kThreshold);
}

}  // namespace sparkwheel::test_support

// The receive aids' acquisition of a new signal: the decoder's thresholds come from an
// estimate of every twelve tones, so a signal far from the speed the decoder last had is
// misread until its first estimate, and that is the first word, often the call. Instead, at
// the start of a signal the ticks are held back until its speed is estimated from its own
// first tones; the decoder takes that estimate and then reads the held ticks, so the first
// word is read with the sender's own timing. The output comes a few seconds late at the start
// of each transmission, never later once the decoder has caught up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "receive/tick_sink.h"

namespace sparkwheel {

class Decoder;
class ToneLevel;

// Dot, dash and gap timing taken from a few tones; the thresholds in ticks as the decoder
// uses them. Exposed for its tests.
struct SpeedGuess {
  int dashThreshold = 0;
  int letterThreshold = 0;
  int charsPerMinute = 0;
};
// marks[0 .. count) tone lengths, gaps[1 .. count) the quiet before each later tone (ticks).
// False when they do not show a dot and dash or an element and letter gap clearly enough.
bool guessSpeed(const int* marks, const int* gaps, int count, SpeedGuess& guess);

class SpeedAcquisition final : public TickSink {
 public:
  static constexpr int kTones = 12;           // tones estimated from
  static constexpr int kMinTones = 4;         // at the end of a short transmission
  static constexpr int kQuietTicks = 520;     // 1.5 s of quiet ends a transmission
  static constexpr int kMaxHeldTicks = 6144;  // about 18 s: a signal with no usable timing

  // A tone move of more than this many bins is another station: what is held of the one
  // before is dropped, and the new one is acquired afresh.
  static constexpr int kStationBins = 2;

  explicit SpeedAcquisition(Decoder& decoder) : decoder_(decoder) {}
  // The analysis whose tone this follows; set once before the capture runs.
  void watchTone(const ToneLevel* tone) { tone_ = tone; }

  // Any thread; the capture thread takes the change at its next tick.
  void setOn(bool on) { on_.store(on, std::memory_order_relaxed); }
  bool on() const { return on_.load(std::memory_order_relaxed); }

  // Capture thread.
  void decoderTick(int level, int threshold) override;
  // Back to waiting for a signal, handing on what is held.
  void reset();
  bool holding() const { return state_ == State::Collecting; }
  // The dot length the decoder now reads with, in ticks (half its dash threshold).
  int dotTicks() const;

 private:
  enum class State { Waiting, Collecting, Passing };
  void collect(int level, int threshold);
  void release(bool estimate);

  bool toneMoved();

  Decoder& decoder_;
  const ToneLevel* tone_ = nullptr;
  int toneBin_ = -1;
  std::atomic<bool> on_{false};
  State state_ = State::Waiting;
  int quiet_ = 0;
  // Held ticks, oldest first.
  std::array<std::int16_t, kMaxHeldTicks> levels_{}, thresholds_{};
  int held_ = 0;
  // The held tones.
  std::array<int, kTones> marks_{}, gaps_{};
  int tones_ = 0;
  bool inMark_ = false;
  int run_ = 0;
};

}  // namespace sparkwheel

// The live sidetone: a sine at the tone frequency, switched by the key line as it changes,
// with raised-cosine ramps so that keying makes no clicks. The key and the tone are set from
// the keying thread; the samples are made on the sound card's thread, a block at a time.
#pragma once

#include <atomic>
#include <cstddef>

namespace sparkwheel::cli {

class SidetoneGenerator {
 public:
  static constexpr double kEdgeMs = 5.0;

  SidetoneGenerator(double toneHz, int sampleRate, double amplitude = 0.5);

  // Any thread.
  void setKey(bool down) { down_.store(down, std::memory_order_relaxed); }
  // A tone of 0 Hz is silence: the sidetone is off, the keying goes on.
  void setTone(double hz) { toneHz_.store(hz, std::memory_order_relaxed); }
  double tone() const { return toneHz_.load(std::memory_order_relaxed); }

  // The next `count` samples (mono, -1..1). The sound card's thread only.
  void render(float* out, std::size_t count);
  int sampleRate() const { return rate_; }

 private:
  std::atomic<bool> down_{false};
  std::atomic<double> toneHz_;
  int rate_;
  double amplitude_;
  int rampSamples_;
  int rampAt_ = 0;      // 0 silent .. rampSamples_ full
  double phase_ = 0.0;  // in cycles, 0..1
};

}  // namespace sparkwheel::cli

// Where the capture loop hands each finished half-buffer: the signal conditioning chain.
#pragma once

#include <cstdint>

namespace sparkwheel {

enum class SoundChannel { None, Right, Left };

// 1024 frames per block, 11025 frames per second.
inline constexpr int kBlockFrames = 1024;
inline constexpr int kSampleRate = 11025;

class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // frames: kBlockFrames interleaved stereo frames (left, right) of signed 16-bit samples.
  virtual void processBlock(const std::int16_t* frames, SoundChannel channel) = 0;
};

}  // namespace sparkwheel

// Where the level analysis hands each tick's level and threshold: the character decoder.
#pragma once

namespace sparkwheel {

class TickSink {
 public:
  virtual ~TickSink() = default;
  // level and threshold in whole dB, -90..0.
  virtual void decoderTick(int level, int threshold) = 0;
};

}  // namespace sparkwheel

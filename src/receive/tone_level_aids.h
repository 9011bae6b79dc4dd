// Where the receive aids decide inside the tone and level analysis. The analysis asks these
// only while the aids are on; with none set it follows its reference rules.
#pragma once

namespace sparkwheel {

class ToneLevelAids {
 public:
  virtual ~ToneLevelAids() = default;
  // Once per block while the tone is automatic: levels[0 .. 28] are the dB levels of the
  // spectrum bins base .. base + 28. Returns the bin the tone moves to now, or -1 to stay.
  virtual int followTone(const int* levels, int base, int tone) = 0;
  // Once per tick: the threshold this tick's level is judged against, by the rank filter and
  // by the decoder, given the threshold shown and whether it is automatic.
  virtual int tickThreshold(int threshold, bool automatic) = 0;
  // The tick's level before and after the rank filter and the threshold it was judged
  // against.
  virtual void levelJudged(int raw, int level, int threshold) = 0;
  // At the start of a sweep with the automatic threshold on: the new threshold from the
  // sweep's lowest and highest filtered levels.
  virtual int sweepThreshold(int lowest, int highest) = 0;
  // Back to the start of a run.
  virtual void reset() = 0;
};

}  // namespace sparkwheel

// The four line operations the keying engine drives. The key line outputs implement them on a
// serial port, the USB keyer or HamLog; tests record them.
#pragma once

namespace sparkwheel {

class KeyOutput {
 public:
  virtual ~KeyOutput() = default;
  virtual void keyDown() = 0;
  virtual void keyUp() = 0;
  virtual void pttAssert() = 0;
  virtual void pttRelease() = 0;
  // True when PTT is to go through HamLog and HamLog has not been found: PTT cannot go up,
  // so the engine drops the character it would key ("Hamlog not found") and its housekeeping
  // looks for HamLog again. The output that switches PTT is the one that knows who does it.
  virtual bool pttThroughMissingHamLog() const { return false; }
};

}  // namespace sparkwheel

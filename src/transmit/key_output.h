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
};

}  // namespace sparkwheel

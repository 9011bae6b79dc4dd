// The console's window timer that paces the Logger32 search (timer id 1). The console binds it
// to its event loop; tests drive a fake. start() replaces a running timer of the same id.
// Both may be called from any thread: the console carries them over to its own.
#pragma once

namespace sparkwheel {

class LinkTimer {
 public:
  virtual ~LinkTimer() = default;
  virtual void start(int periodMs) = 0;
  virtual void stop() = 0;
};

}  // namespace sparkwheel

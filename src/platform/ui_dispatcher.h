// Requests from the capture and timer threads to the thread that owns the controls.
//
// The contract every backend keeps (tests/platform/ui_dispatcher_threaded_test.cpp holds every
// backend to it):
// - A request made on the UI thread runs inline, even from inside another request (a send tag
//   such as the call-capture tag runs its hooks inside the keying engine's request, and they
//   make requests of their own). It never waits for the UI thread, which is itself.
// - A request from any other thread runs on the UI thread. Requests never interleave: one
//   runs from start to end before the next starts (nested requests run inside it).
// - shutdown() fails every request that is waiting and not yet running: a sync request
//   returns false without running, a posted one is dropped. A capture thread waiting in
//   invokeSync therefore returns, and the UI thread that joins it after shutdown() does not
//   deadlock.
// - When shutdown() returns, no request from another thread runs any more: one already
//   running when shutdown() is called finishes, and shutdown() waits for it. shutdown() never
//   waits for the UI thread itself: called from inside a request, or from another thread while
//   the UI thread runs its own code, it returns without waiting for that code (the UI thread
//   may be about to join the caller).
// - After shutdown() every request fails, nested ones included: invokeSync and post return
//   false and run nothing.
#pragma once

#include <functional>

namespace sparkwheel::platform {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Runs fn on the UI thread and returns once it has run: true when it ran, false when the
  // dispatcher is shut down (before or while the request waited).
  virtual bool invokeSync(const std::function<void()>& fn) = 0;
  // Queues fn for the UI thread and returns at once: false after shutdown().
  virtual bool post(std::function<void()> fn) = 0;
  // Refuses every later request and fails the waiting ones; see the contract above for the
  // request that is running. Safe to call from any thread, more than once.
  virtual void shutdown() = 0;
  virtual bool isShutDown() const = 0;
};

}  // namespace sparkwheel::platform

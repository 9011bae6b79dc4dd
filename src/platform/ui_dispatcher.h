// Requests from the capture and timer threads to the thread that owns the controls.
#pragma once

#include <functional>

namespace sparkwheel::platform {

class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Runs fn on the UI thread and returns once it has run. Control operations requested this
  // way never interleave. After shutdown() nothing runs and the result is false.
  virtual bool invokeSync(const std::function<void()>& fn) = 0;
  // Queues fn for the UI thread and returns at once (false after shutdown()).
  virtual bool post(std::function<void()> fn) = 0;
  // Refuses every later request; a request already running finishes.
  virtual void shutdown() = 0;
  virtual bool isShutDown() const = 0;
};

}  // namespace sparkwheel::platform

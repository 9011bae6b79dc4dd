// The dispatcher of tests and command-line tools: there is no UI thread, so a request runs in
// the caller's thread under one (recursive) lock. That keeps the guarantee the core relies on:
// control operations never interleave.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/ui_dispatcher.h"

namespace sparkwheel::platform::memory {

class MemoryUiDispatcher final : public UiDispatcher {
 public:
  bool invokeSync(const std::function<void()>& fn) override;
  // Posted work runs at the next runPosted() (a test's stand-in for the UI loop).
  bool post(std::function<void()> fn) override;
  void shutdown() override;
  bool isShutDown() const override;
  // Runs everything posted so far; returns how many ran.
  int runPosted();

 private:
  std::recursive_mutex mutex_;
  std::mutex queueMutex_;
  std::deque<std::function<void()>> posted_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace sparkwheel::platform::memory

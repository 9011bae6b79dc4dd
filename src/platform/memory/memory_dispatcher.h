// The dispatcher of tests and command-line tools: there is no event loop, so a request runs in
// the caller's thread. One request runs at a time; a request from a thread that is already
// running one runs inline (nesting), and every other thread waits its turn. That keeps the
// guarantee the core relies on: control operations never interleave.
//
// The thread that creates the dispatcher stands for the UI thread (the test's or the
// program's main thread): shutdown() called elsewhere waits for a running request of any
// other thread, but not for one of the UI thread, which may be about to join the caller.
//
// The waiting is done on a condition variable rather than on the lock itself, so that
// shutdown() can fail the waiting requests: a thread blocked on a mutex could not be told to
// give up, and the thread holding it would deadlock joining it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ui_dispatcher.h"

namespace sparkwheel::platform::memory {

class MemoryUiDispatcher final : public UiDispatcher {
 public:
  MemoryUiDispatcher();
  bool invokeSync(const std::function<void()>& fn) override;
  // Posted work runs at the next runPosted() (a test's stand-in for the UI loop).
  bool post(std::function<void()> fn) override;
  void shutdown() override;
  bool isShutDown() const override;
  // Runs everything posted so far; returns how many ran. Work posted while it runs waits for
  // the next call.
  int runPosted();
  // Sync requests from other threads waiting for the running one to end (lets a test be sure
  // a request is waiting before it acts).
  std::size_t waitingRequests() const;

 private:
  void finishRequest();

  const std::thread::id uiThread_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;  // a request ended, or shutdown() started
  std::thread::id owner_;         // the thread running a request; empty when none runs
  int depth_ = 0;                 // nesting of the owner's requests
  std::size_t waiting_ = 0;
  std::deque<std::function<void()>> posted_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace sparkwheel::platform::memory

// The UI dispatcher on the Qt event loop of the thread that creates it (the UI thread).
//
// A request of the UI thread runs inline. A request of any other thread joins one queue and
// the caller waits on a condition variable of the dispatcher, never on Qt, so shutdown() can
// fail it: the capture thread waiting here returns, and the UI thread that shuts down and
// then joins it does not deadlock. The UI thread learns of new work through a UiWake, so the
// threads that queue work call nothing of Qt.
//
// Queued requests run one at a time, and never inside another request: when a request runs
// a nested event loop (a modal message box), the queue waits until it has returned.
//
// The contract is platform/ui_dispatcher.h's. Create and destroy the dispatcher on the UI
// thread, under a running QCoreApplication; destroy it after the threads that use it have
// stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/qt/qt_ui_wake.h"
#include "platform/ui_dispatcher.h"

namespace sparkwheel::platform::qt {

class QtUiDispatcher final : public UiDispatcher {
 public:
  QtUiDispatcher();
  ~QtUiDispatcher() override;
  QtUiDispatcher(const QtUiDispatcher&) = delete;
  QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

  bool invokeSync(const std::function<void()>& fn) override;
  bool post(std::function<void()> fn) override;
  void shutdown() override;
  bool isShutDown() const override;

  bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }
  // Sync requests of other threads that wait and are not running yet.
  std::size_t waitingRequests() const;

 private:
  struct SyncRequest {
    const std::function<void()>* fn = nullptr;
    enum class State { Waiting, Done, Failed } state = State::Waiting;
    std::exception_ptr error;
  };
  struct Entry {
    SyncRequest* sync = nullptr;  // owned by the caller, which waits for it
    std::function<void()> posted;
  };

  void serve();  // UI thread: runs what the queue holds
  void requestEnded();

  const std::thread::id uiThread_;
  std::unique_ptr<UiWake> wake_;  // makes the UI thread call serve()

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a request ended, failed, or a caller left
  std::deque<Entry> queue_;
  std::size_t waiting_ = 0;     // sync entries in queue_
  bool runningQueued_ = false;  // a queued request runs on the UI thread now
  int callers_ = 0;             // other threads inside invokeSync
  std::atomic<bool> shutDown_{false};

  int depth_ = 0;  // UI thread only: requests running on it, inline or queued
};

}  // namespace sparkwheel::platform::qt

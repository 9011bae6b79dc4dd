#include "platform/qt/qt_ui_dispatcher.h"

#include <cstdio>
#include <utility>

namespace sparkwheel::platform::qt {

QtUiDispatcher::QtUiDispatcher()
    : uiThread_(std::this_thread::get_id()), wake_(std::make_unique<UiWake>([this] { serve(); })) {
  // Without a wake-up nothing could reach the UI thread: refuse every request rather than
  // leave callers waiting.
  if (!wake_->ok()) shutDown_.store(true);
}

QtUiDispatcher::~QtUiDispatcher() {
  shutdown();
  // A failed caller may still be on its way out of invokeSync.
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return callers_ == 0; });
}

bool QtUiDispatcher::invokeSync(const std::function<void()>& fn) {
  if (onUiThread()) {
    if (shutDown_.load()) return false;
    ++depth_;
    struct End {
      QtUiDispatcher& self;
      ~End() { self.requestEnded(); }
    } end{*this};
    fn();
    return true;
  }

  SyncRequest request;
  request.fn = &fn;
  std::unique_lock lock(mutex_);
  if (shutDown_.load()) return false;
  queue_.push_back({&request, {}});
  ++waiting_;
  ++callers_;
  wake_->wake();
  changed_.wait(lock, [&] { return request.state != SyncRequest::State::Waiting; });
  --callers_;
  const bool ran = request.state == SyncRequest::State::Done;
  changed_.notify_all();  // under the lock: the destructor may be waiting for the last caller
  lock.unlock();
  if (request.error) std::rethrow_exception(request.error);
  return ran;
}

bool QtUiDispatcher::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (shutDown_.load()) return false;
  queue_.push_back({nullptr, std::move(fn)});
  wake_->wake();
  return true;
}

void QtUiDispatcher::requestEnded() {
  // The end of the outermost request lets the queue go on, which waited while it ran.
  if (--depth_ > 0) return;
  std::lock_guard lock(mutex_);
  if (!queue_.empty() && !shutDown_.load()) wake_->wake();
}

void QtUiDispatcher::serve() {
  // What is queued now, and no more: work that keeps arriving must not starve the UI.
  std::size_t budget;
  {
    std::lock_guard lock(mutex_);
    budget = queue_.size();
  }
  for (; budget > 0; --budget) {
    Entry entry;
    {
      std::lock_guard lock(mutex_);
      // Inside a request (its nested event loop called us): that request ends first.
      if (shutDown_.load() || depth_ > 0 || queue_.empty()) return;
      entry = std::move(queue_.front());
      queue_.pop_front();
      if (entry.sync) --waiting_;
      runningQueued_ = true;
    }
    ++depth_;
    std::exception_ptr error;
    try {
      if (entry.sync) {
        (*entry.sync->fn)();
      } else {
        entry.posted();
      }
    } catch (...) {
      error = std::current_exception();
    }
    --depth_;
    {
      std::lock_guard lock(mutex_);
      runningQueued_ = false;
      if (entry.sync) {
        // Handed over whole: the caller's copy must be the only one left, or its release
        // here would race with the caller reading the exception.
        entry.sync->error = std::move(error);
        entry.sync->state = SyncRequest::State::Done;
      }
    }
    changed_.notify_all();
    if (error && !entry.sync) std::fprintf(stderr, "UI dispatcher: a posted request failed\n");
  }
  std::lock_guard lock(mutex_);
  if (!queue_.empty() && !shutDown_.load()) wake_->wake();
}

void QtUiDispatcher::shutdown() {
  std::deque<Entry> dropped;
  {
    std::unique_lock lock(mutex_);
    shutDown_.store(true);
    dropped.swap(queue_);
    for (auto& entry : dropped) {
      if (!entry.sync) continue;
      entry.sync->state = SyncRequest::State::Failed;
      entry.sync = nullptr;  // its caller may leave from here on
    }
    waiting_ = 0;
    changed_.notify_all();
    // A queued request runs on the UI thread: called there (inside it or beside it) there is
    // nothing to wait for. Called elsewhere, that request finishes first.
    if (!onUiThread()) changed_.wait(lock, [&] { return !runningQueued_; });
  }
  // Dropped posted requests release what they hold here, outside the lock, in case that
  // reaches back into the dispatcher.
}

bool QtUiDispatcher::isShutDown() const {
  return shutDown_.load();
}

std::size_t QtUiDispatcher::waitingRequests() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace sparkwheel::platform::qt

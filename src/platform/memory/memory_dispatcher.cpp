#include "platform/memory/memory_dispatcher.h"

#include <utility>

namespace sparkwheel::platform::memory {

MemoryUiDispatcher::MemoryUiDispatcher() : uiThread_(std::this_thread::get_id()) {}

bool MemoryUiDispatcher::invokeSync(const std::function<void()>& fn) {
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (shutDown_.load()) return false;
  if (owner_ != me) {
    ++waiting_;
    idle_.wait(lock, [&] { return shutDown_.load() || depth_ == 0; });
    --waiting_;
    if (shutDown_.load()) return false;
    owner_ = me;
  }
  ++depth_;
  lock.unlock();
  // The request runs outside the lock so that shutdown() and the waiting threads can still
  // see the state; owner_ and depth_ keep everyone else out meanwhile.
  struct Finish {
    MemoryUiDispatcher& self;
    ~Finish() { self.finishRequest(); }
  } finish{*this};
  fn();
  return true;
}

void MemoryUiDispatcher::finishRequest() {
  std::lock_guard lock(mutex_);
  if (--depth_ == 0) {
    owner_ = {};
    idle_.notify_all();
  }
}

bool MemoryUiDispatcher::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (shutDown_.load()) return false;
  posted_.push_back(std::move(fn));
  return true;
}

void MemoryUiDispatcher::shutdown() {
  const auto me = std::this_thread::get_id();
  std::deque<std::function<void()>> dropped;
  {
    std::unique_lock lock(mutex_);
    shutDown_.store(true);
    dropped.swap(posted_);
    idle_.notify_all();
    // A request of this thread is the caller itself; one of the UI thread may be about to join
    // this thread. Any other has to end before nothing runs any more.
    if (owner_ != me && owner_ != uiThread_) idle_.wait(lock, [&] { return depth_ == 0; });
  }
  // Dropped requests release what they hold here, outside the lock, in case that reaches back.
}

bool MemoryUiDispatcher::isShutDown() const {
  return shutDown_.load();
}

int MemoryUiDispatcher::runPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(posted_);
  }
  int ran = 0;
  for (auto& fn : batch) {
    if (!invokeSync(fn)) break;
    ++ran;
  }
  return ran;
}

std::size_t MemoryUiDispatcher::waitingRequests() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace sparkwheel::platform::memory

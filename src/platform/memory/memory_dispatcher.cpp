#include "platform/memory/memory_dispatcher.h"

namespace sparkwheel::platform::memory {

bool MemoryUiDispatcher::invokeSync(const std::function<void()>& fn) {
  if (shutDown_.load()) return false;
  std::lock_guard lock(mutex_);
  if (shutDown_.load()) return false;
  fn();
  return true;
}

bool MemoryUiDispatcher::post(std::function<void()> fn) {
  if (shutDown_.load()) return false;
  std::lock_guard lock(queueMutex_);
  posted_.push_back(std::move(fn));
  return true;
}

void MemoryUiDispatcher::shutdown() {
  shutDown_.store(true);
}

bool MemoryUiDispatcher::isShutDown() const {
  return shutDown_.load();
}

int MemoryUiDispatcher::runPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queueMutex_);
    batch.swap(posted_);
  }
  int ran = 0;
  for (auto& fn : batch) {
    if (!invokeSync(fn)) break;
    ++ran;
  }
  return ran;
}

}  // namespace sparkwheel::platform::memory

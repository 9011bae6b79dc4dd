// The looping capture buffer every capture backend keeps: frames go in at the capture
// position, the event is set as the position passes each notification offset, and the reader
// locks a half while it copies it out. The writer waits for an unlock at most for the length
// of one copy, so a live device's feeding thread is never held up for long.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio_capture.h"

namespace sparkwheel::platform {

class CaptureRing {
 public:
  // A fresh buffer: all zero, position 0, no notifications.
  void reset(int bufferBytes = kCaptureBufferBytes) {
    std::lock_guard lock(mutex_);
    bytes_.assign(static_cast<std::size_t>(bufferBytes), 0);
    position_ = 0;
    offsets_.clear();
    event_ = nullptr;
    unlocks_ = 0;
  }

  void setNotifications(const std::vector<int>& offsets, CaptureEvent* event) {
    std::lock_guard lock(mutex_);
    offsets_ = offsets;
    event_ = event;
  }

  int size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(bytes_.size());
  }

  // Appends bytes at the capture position (wrapping round), setting the event once for each
  // notification offset written.
  void write(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
      int signals = 0;
      CaptureEvent* event = nullptr;
      std::size_t chunk = 0;
      {
        std::lock_guard lock(mutex_);
        if (bytes_.empty()) return;
        const auto size = bytes_.size();
        const auto pos = static_cast<std::size_t>(position_);
        chunk = std::min(count, size - pos);
        std::memcpy(bytes_.data() + pos, data, chunk);
        for (int offset : offsets_) {
          const auto o = static_cast<std::size_t>(offset);
          if (o >= pos && o < pos + chunk) ++signals;
        }
        position_ = static_cast<int>((pos + chunk) % size);
        event = event_;
      }
      for (int i = 0; i < signals && event; ++i) event->set();
      data += chunk;
      count -= chunk;
    }
  }

  int position() const {
    std::lock_guard lock(mutex_);
    return position_;
  }

  // Holds the buffer for the reader until unlock(): the writer waits meanwhile.
  const std::uint8_t* lock(int offset, int bytes) {
    mutex_.lock();
    if (offset < 0 || bytes <= 0 || static_cast<std::size_t>(offset + bytes) > bytes_.size()) {
      mutex_.unlock();
      return nullptr;
    }
    return bytes_.data() + offset;
  }

  void unlock() {
    ++unlocks_;
    mutex_.unlock();
    consumed_.notify_all();
  }

  // Reads done so far (each unlock after a successful lock counts one).
  std::uint64_t unlocks() const {
    std::lock_guard lock(mutex_);
    return unlocks_;
  }

  // Waits until at least `count` reads were done, until the deadline, or until `abandon()`
  // returns true (checked whenever woken); a writer that paces itself by its reader uses this.
  template <typename Abandon>
  bool waitForUnlocks(std::uint64_t count, std::chrono::steady_clock::time_point deadline,
                      Abandon abandon) {
    std::unique_lock lock(mutex_);
    consumed_.wait_until(lock, deadline, [&] { return unlocks_ >= count || abandon(); });
    return unlocks_ >= count;
  }

  // Wakes waitForUnlocks so it re-checks its abandon condition.
  void wakeWaiters() {
    { std::lock_guard lock(mutex_); }
    consumed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable consumed_;
  std::vector<std::uint8_t> bytes_;
  int position_ = 0;
  std::vector<int> offsets_;
  CaptureEvent* event_ = nullptr;
  std::uint64_t unlocks_ = 0;
};

}  // namespace sparkwheel::platform

/*
 * Imitates a capture device with flags, counters and a ring buffer. A capture goes through
 * createDevice(), then createBuffer(), then setNotificationPositions() and start(), and stop()
 * takes it back to the beginning. The test plays the hardware from another thread through
 * deliver(), notify() and vanish(), which wake the reader by its event. One mutex guards the flags
 * and counters, but the ring and the event are called outside it while data flows.
 */
#include "platform/memory/memory_audio_capture.h"

#include <algorithm>

namespace sparkwheel::platform::memory {

std::vector<CaptureDeviceInfo> MemoryAudioCapture::enumerateDevices() {
  std::lock_guard lock(mutex_);
  return devices_;
}

bool MemoryAudioCapture::createDevice(const std::optional<CaptureDeviceId>& id) {
  std::lock_guard lock(mutex_);
  // Attempts are counted before any check, so failed opens show up in devicesCreated() too.
  ++devicesCreated_;
  if (failDevice_) {
    error_ = "no such device";
    return false;
  }
  // An empty id means the default device and skips the list, so it opens even when no devices are
  // listed.
  if (id) {
    const bool listed = std::any_of(devices_.begin(), devices_.end(),
                                    [&](const CaptureDeviceInfo& d) { return d.id == id; });
    if (!listed) {
      error_ = "no device with that identifier";
      return false;
    }
  }
  deviceOpen_ = true;
  openedId_ = id;
  // A loss reported for an earlier device must not be taken for a loss of this one.
  lost_.reset();
  return true;
}

bool MemoryAudioCapture::createBuffer(const CaptureFormat& format, int bufferBytes) {
  std::lock_guard lock(mutex_);
  if (!deviceOpen_ || failBuffer_) {
    error_ = "cannot create the buffer";
    return false;
  }
  format_ = format;
  ring_.reset(bufferBytes);
  bufferMade_ = true;
  return true;
}

bool MemoryAudioCapture::setNotificationPositions(const std::vector<int>& offsets,
                                                  CaptureEvent& event) {
  std::lock_guard lock(mutex_);
  if (!bufferMade_) return false;
  offsets_ = offsets;
  // Only the address is kept, so the caller's event has to stay alive until stop() drops it or
  // another one replaces it.
  event_ = &event;
  ring_.setNotifications(offsets, &event);
  return true;
}

bool MemoryAudioCapture::start() {
  std::lock_guard lock(mutex_);
  if (!bufferMade_) return false;
  running_ = true;
  return true;
}

int MemoryAudioCapture::capturePosition() {
  int position = 0;
  {
    std::lock_guard lock(mutex_);
    // A position given by setPosition() hides the ring's own until deliver() hands control back to
    // the ring.
    position = positionSet_ ? position_ : ring_.position();
    ++positionReads_;
  }
  changed_.notify_all();
  return position;
}

const std::uint8_t* MemoryAudioCapture::lock(int offset, int bytes) {
  {
    std::lock_guard lock(mutex_);
    // Not running covers a device that vanished as well as one never started; such requests are
    // not recorded in locks().
    if (!running_) return nullptr;
    locks_.push_back({offset, bytes});
  }
  return ring_.lock(offset, bytes);
}

void MemoryAudioCapture::unlock(int, int) {
  ring_.unlock();
  {
    std::lock_guard lock(mutex_);
    ++unlocks_;
  }
  changed_.notify_all();
}

void MemoryAudioCapture::stop() {
  std::lock_guard lock(mutex_);
  ++stops_;
  running_ = false;
  // Clearing these flags makes start() fail until the device and buffer are created again. The
  // opened id, format, offsets and any loss stay readable afterwards.
  bufferMade_ = false;
  deviceOpen_ = false;
  event_ = nullptr;
  ring_.setNotifications({}, nullptr);
}

std::optional<CaptureLoss> MemoryAudioCapture::deviceLost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

bool MemoryAudioCapture::vanish(const std::string& reason) {
  CaptureEvent* event = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    // The default device has no id to match against the list, so the loss then carries this name.
    std::string name = "default";
    for (const auto& device : devices_) {
      if (device.id == openedId_) name = device.description;
    }
    // The loss is stored before the event is set, so a reader woken by it finds the reason in
    // deviceLost().
    lost_ = CaptureLoss{name, reason};
    running_ = false;
    event = event_;
  }
  if (event) event->set();
  return true;
}

std::string MemoryAudioCapture::lastError() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void MemoryAudioCapture::setDevices(std::vector<CaptureDeviceInfo> devices) {
  std::lock_guard lock(mutex_);
  devices_ = std::move(devices);
}

void MemoryAudioCapture::failCreateDevice(bool fail) {
  std::lock_guard lock(mutex_);
  failDevice_ = fail;
}

void MemoryAudioCapture::failCreateBuffer(bool fail) {
  std::lock_guard lock(mutex_);
  failBuffer_ = fail;
}

void MemoryAudioCapture::fill(int offset, const std::vector<std::uint8_t>& bytes) {
  auto* p = const_cast<std::uint8_t*>(ring_.lock(offset, static_cast<int>(bytes.size())));
  if (!p) return;
  std::copy(bytes.begin(), bytes.end(), p);
  // Not a read by the capture thread: only MemoryAudioCapture::unlock counts those.
  ring_.unlock();
}

void MemoryAudioCapture::setPosition(int position) {
  std::lock_guard lock(mutex_);
  position_ = position;
  positionSet_ = true;
}

void MemoryAudioCapture::deliver(const std::int16_t* frames, std::size_t frameCount) {
  {
    std::lock_guard lock(mutex_);
    // New frames go in at the ring's own position, so a position set by hand would no longer
    // describe the data.
    positionSet_ = false;
  }
  ring_.write(reinterpret_cast<const std::uint8_t*>(frames), frameCount * kCaptureFrameBytes);
}

bool MemoryAudioCapture::notify() {
  CaptureEvent* event = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Returns true only when a running capture had an event registered, which tells the test
    // whether a reader could have been woken.
    event = running_ ? event_ : nullptr;
  }
  if (event) event->set();
  return event != nullptr;
}

bool MemoryAudioCapture::deviceOpen() const {
  std::lock_guard lock(mutex_);
  return deviceOpen_;
}

std::optional<CaptureDeviceId> MemoryAudioCapture::openedId() const {
  std::lock_guard lock(mutex_);
  return openedId_;
}

int MemoryAudioCapture::devicesCreated() const {
  std::lock_guard lock(mutex_);
  return devicesCreated_;
}

CaptureFormat MemoryAudioCapture::format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

std::vector<int> MemoryAudioCapture::notificationOffsets() const {
  std::lock_guard lock(mutex_);
  return offsets_;
}

bool MemoryAudioCapture::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int MemoryAudioCapture::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

int MemoryAudioCapture::positionReads() const {
  std::lock_guard lock(mutex_);
  return positionReads_;
}

std::vector<MemoryAudioCapture::Lock> MemoryAudioCapture::locks() const {
  std::lock_guard lock(mutex_);
  return locks_;
}

bool MemoryAudioCapture::waitForPositionReads(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count is a running total, not a number of new reads: after 3 reads, waiting for 3 returns
  // at once, and waiting for one more means asking for 4.
  return changed_.wait_for(lock, timeout, [&] { return positionReads_ >= count; });
}

bool MemoryAudioCapture::waitForUnlocks(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return unlocks_ >= count; });
}

}  // namespace sparkwheel::platform::memory

// A capture device made of memory, for tests: the test chooses the device list, which opens
// fail, what stands in the buffer and where the capture position is, and fires the
// notification itself; it can then wait until the capture thread has looked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/capture_ring.h"

namespace sparkwheel::platform::memory {

class MemoryAudioCapture final : public AudioCapture {
 public:
  struct Lock {
    int offset;
    int bytes;
  };

  // --- AudioCapture
  std::vector<CaptureDeviceInfo> enumerateDevices() override;
  bool createDevice(const std::optional<CaptureDeviceId>& id) override;
  bool createBuffer(const CaptureFormat& format, int bufferBytes) override;
  bool setNotificationPositions(const std::vector<int>& offsets, CaptureEvent& event) override;
  bool start() override;
  int capturePosition() override;
  const std::uint8_t* lock(int offset, int bytes) override;
  void unlock(int offset, int bytes) override;
  void stop() override;
  std::string lastError() const override;
  std::optional<CaptureLoss> deviceLost() const override;

  // --- set-up by the test
  void setDevices(std::vector<CaptureDeviceInfo> devices);
  void failCreateDevice(bool fail);
  void failCreateBuffer(bool fail);

  // --- driving the buffer
  // Writes bytes at a byte offset without moving the capture position or notifying.
  void fill(int offset, const std::vector<std::uint8_t>& bytes);
  // Where capturePosition() says the device is writing.
  void setPosition(int position);
  // Appends frames at the capture position as a device would, notifying at the offsets.
  void deliver(const std::int16_t* frames, std::size_t frameCount);
  // Sets the notification event as the buffer would at a notification position.
  bool notify();
  // The running device goes away, as a card pulled out does: it reports the loss, wakes the
  // waiting reader through the event, and gives no more buffer. False when nothing ran.
  bool vanish(const std::string& reason = "the device was unplugged");

  // --- what happened
  bool deviceOpen() const;
  std::optional<CaptureDeviceId> openedId() const;
  int devicesCreated() const;
  CaptureFormat format() const;
  std::vector<int> notificationOffsets() const;
  bool running() const;
  int stops() const;
  int positionReads() const;
  std::vector<Lock> locks() const;
  // Waits until capturePosition() has been called at least `count` times; false on timeout.
  bool waitForPositionReads(int count, std::chrono::milliseconds timeout) const;
  // Waits until `count` locks were released; false on timeout.
  bool waitForUnlocks(int count, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<CaptureDeviceInfo> devices_;
  bool failDevice_ = false, failBuffer_ = false;
  bool deviceOpen_ = false, bufferMade_ = false, running_ = false;
  std::optional<CaptureDeviceId> openedId_;
  int devicesCreated_ = 0;
  CaptureFormat format_;
  std::vector<int> offsets_;
  CaptureEvent* event_ = nullptr;
  int position_ = 0;
  bool positionSet_ = false;
  int stops_ = 0;
  int positionReads_ = 0;
  int unlocks_ = 0;
  std::vector<Lock> locks_;
  std::string error_;
  std::optional<CaptureLoss> lost_;
  CaptureRing ring_;
};

}  // namespace sparkwheel::platform::memory

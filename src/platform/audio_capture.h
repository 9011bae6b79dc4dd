// Sound capture as the receive chain uses it: a device list, one open device with a looping
// buffer of two halves, and an auto-reset event the buffer signals as each half fills. The
// capture thread waits on the event, reads the capture position and locks the half the device
// is not writing. Backends: a live sound card, a recording replayed as a device, and memory.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sparkwheel::platform {

// The capture format and buffer the receive chain asks for.
inline constexpr int kCaptureChannels = 2;
inline constexpr int kCaptureRate = 11025;
inline constexpr int kCaptureBitsPerSample = 16;
inline constexpr int kCaptureFrameBytes = 4;
inline constexpr int kCaptureBufferBytes = 8192;
inline constexpr int kCaptureHalfBytes = kCaptureBufferBytes / 2;
// The byte offsets at which the buffer signals: the last byte of each half.
inline constexpr std::array<int, 2> kCaptureNotifyOffsets{kCaptureHalfBytes - 1,
                                                          kCaptureBufferBytes - 1};

// A running device that delivers nothing for this long is taken as gone: well above the half
// buffer (93 ms) a card delivers in, and above the hiccups of a busy sound server.
inline constexpr std::chrono::milliseconds kCaptureSilenceBound{2000};

using CaptureDeviceId = std::array<std::uint8_t, 16>;

struct CaptureDeviceInfo {
  std::string description;
  std::optional<CaptureDeviceId> id;  // none for the system's default device
};

// A running capture that ended on its own: the device was pulled out, the system stopped its
// stream, or it went silent past kCaptureSilenceBound.
struct CaptureLoss {
  std::string device;  // the device's name
  std::string reason;  // what the backend saw, in plain words
};

struct CaptureFormat {
  int channels = kCaptureChannels;
  int framesPerSecond = kCaptureRate;
  int bitsPerSample = kCaptureBitsPerSample;
};

// An auto-reset event: set() releases one wait() (or the next one, if nobody waits yet), and
// the event is unsignalled again once a wait() returns. The capture buffer sets it at each
// notification position; whoever stops the capture sets it too, so the waiting thread wakes.
class CaptureEvent {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }
  // The shut-down's wake-up of the capture thread: the same as a notification.
  void signal() { set(); }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  // Every capture device, in the order the system reports them.
  virtual std::vector<CaptureDeviceInfo> enumerateDevices() = 0;
  // Opens the device with that identifier, or the default device; false when it cannot.
  virtual bool createDevice(const std::optional<CaptureDeviceId>& id) = 0;
  // Creates the looping buffer of bufferBytes in that format on the open device.
  virtual bool createBuffer(const CaptureFormat& format, int bufferBytes) = 0;
  // The byte offsets at which the running buffer sets the event.
  virtual bool setNotificationPositions(const std::vector<int>& offsets, CaptureEvent& event) = 0;
  // Starts capturing into the buffer, round and round.
  virtual bool start() = 0;
  // The byte offset the device is writing next.
  virtual int capturePosition() = 0;
  // A pointer to bytes [offset, offset + bytes) of the buffer, valid until unlock(); the
  // device does not write them meanwhile. Null when no buffer runs.
  virtual const std::uint8_t* lock(int offset, int bytes) = 0;
  virtual void unlock(int offset, int bytes) = 0;
  // Stops the buffer and releases the device.
  virtual void stop() = 0;
  // Why the last createDevice/createBuffer failed, for a log line or a message.
  virtual std::string lastError() const { return {}; }
  // Set once the running device stopped delivering; the backend then also sets the
  // notification event, so a capture thread waiting on it wakes and looks here rather than
  // waiting for ever. Cleared by the next createDevice. Safe to call from any thread.
  virtual std::optional<CaptureLoss> deviceLost() const { return std::nullopt; }
};

}  // namespace sparkwheel::platform

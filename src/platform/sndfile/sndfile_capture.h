// A recording played as if it were a sound card: the capture thread and the whole receive
// chain run as they do live. In real time the recording is delivered at its own pace (a
// half the reader has not taken yet waits for it up to half a second before it is
// overwritten); fast, each half is delivered as soon as the reader has taken the one
// before, so nothing is dropped and a long recording decodes in a fraction of its length.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/capture_ring.h"
#include "platform/sndfile/audio_file_reader.h"

namespace sparkwheel::platform::sndfile {

enum class Pacing { RealTime, Fast };

class SndfileCapture final : public AudioCapture {
 public:
  // trailingSilence: quiet played after the recording, so the last character is finished
  // and its word space written before the recording counts as played.
  SndfileCapture(std::string path, Pacing pacing,
                 std::chrono::milliseconds trailingSilence = std::chrono::milliseconds(1500));
  ~SndfileCapture() override;
  SndfileCapture(const SndfileCapture&) = delete;
  SndfileCapture& operator=(const SndfileCapture&) = delete;

  // One device, the recording, without identifier (it is the default device).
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

  // Waits until the recording and its trailing silence were delivered and read by the
  // capture thread; false if that has not happened by the deadline or playing stopped.
  bool waitPlayed(std::chrono::steady_clock::time_point deadline);
  // Seconds of the recording delivered so far, and its whole length (0 when the file does
  // not say).
  double secondsDelivered() const;
  double seconds() const { return seconds_; }

 private:
  void play();

  const std::string path_;
  const Pacing pacing_;
  const std::chrono::milliseconds trailing_;
  AudioFileReader reader_;
  bool open_ = false;
  double seconds_ = 0;
  int halfBytes_ = kCaptureHalfBytes;
  CaptureRing ring_;
  std::thread player_;
  std::atomic<bool> stopPlaying_{false};
  std::atomic<std::uint64_t> framesDelivered_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::uint64_t> blocksToPlay_;  // known once the recording has run out
  mutable std::mutex errorMutex_;
  std::string error_;
};

}  // namespace sparkwheel::platform::sndfile

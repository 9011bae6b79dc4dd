// Live sound capture through PortAudio (ALSA, PulseAudio's ALSA plug-in, JACK). The device
// list is the system default followed by every input device; a device is read at 11025 Hz
// stereo 16 bit where it can be, otherwise at its own rate and channel count, converted.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/capture_ring.h"
#include "platform/portaudio/capture_converter.h"

namespace sparkwheel::platform::portaudio {

// Quietens the sound libraries' start-up chatter on stderr (ALSA's missing-card messages,
// JACK's missing-server messages) and keeps JACK from starting a server of its own. Called by
// the backend before it first initialises PortAudio; harmless to call again.
void quietenSoundLibraries();

// The identifier a device gets in the list: stable across runs for the same host API and
// device name, whatever order the system lists devices in.
CaptureDeviceId deviceIdFor(const std::string& hostApi, const std::string& name);

class PortAudioCapture final : public AudioCapture {
 public:
  PortAudioCapture();
  ~PortAudioCapture() override;
  PortAudioCapture(const PortAudioCapture&) = delete;
  PortAudioCapture& operator=(const PortAudioCapture&) = delete;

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

  // What the open device is read at (for the operator's information and for tests).
  double deviceRate() const { return deviceRate_; }
  int deviceChannels() const { return deviceChannels_; }
  bool converting() const { return converter_.converting(); }

 private:
  void readLoop();
  void closeStream();
  // The reading thread's end when the device stops delivering: noted, and the reader woken.
  void lose(std::string reason);

  bool initialised_ = false;
  int device_ = -1;
  void* stream_ = nullptr;  // PaStream
  double deviceRate_ = 0;
  int deviceChannels_ = 0;
  CaptureRing ring_;
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  std::string error_;
  std::string deviceName_;
  CaptureEvent* event_ = nullptr;
  mutable std::mutex lostMutex_;
  std::optional<CaptureLoss> lost_;
  // Work of the reading thread, sized once when the buffer is made.
  std::vector<std::int16_t> deviceFrames_;
  CaptureConverter converter_;
};

}  // namespace sparkwheel::platform::portaudio

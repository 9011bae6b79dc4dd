// The program's sound devices: the live capture devices, and in front of them, when the
// program was started with --replay, a recording played as a device ("Replay: FILE"). The
// first entry of the list is the one a settings file without a sound device selects, so a
// replayed recording is what such a file hears.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/audio_capture.h"

namespace sparkwheel::app {

class SoundDevices final : public platform::AudioCapture {
 public:
  // live: the sound cards (may be null: no live devices); replay: a recording's capture, or
  // null; replayName is its entry's name.
  SoundDevices(std::unique_ptr<platform::AudioCapture> live,
               std::unique_ptr<platform::AudioCapture> replay, std::string replayName);
  ~SoundDevices() override;

  // "Replay: " + the file's name as given.
  static std::string replayEntry(const std::string& file) { return "Replay: " + file; }

  std::vector<platform::CaptureDeviceInfo> enumerateDevices() override;
  bool createDevice(const std::optional<platform::CaptureDeviceId>& id) override;
  bool createBuffer(const platform::CaptureFormat& format, int bufferBytes) override;
  bool setNotificationPositions(const std::vector<int>& offsets,
                                platform::CaptureEvent& event) override;
  bool start() override;
  int capturePosition() override;
  const std::uint8_t* lock(int offset, int bytes) override;
  void unlock(int offset, int bytes) override;
  void stop() override;
  std::string lastError() const override;
  std::optional<platform::CaptureLoss> deviceLost() const override;

  platform::AudioCapture* replay() const { return replay_.get(); }

 private:
  std::unique_ptr<platform::AudioCapture> live_, replay_;
  std::string replayName_;
  platform::AudioCapture* open_ = nullptr;  // the device createDevice chose
  std::string error_;
};

}  // namespace sparkwheel::app

// The receiver's audio coming in: the device list of the "Sound device" box, opening the
// chosen device, the Sound menu, and the capture thread that hands every finished half of the
// looping buffer to the signal chain.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/audio_capture.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "receive/block_sink.h"
#include "receive/receive_shared.h"
#include "settings/settings_store.h"

namespace sparkwheel {

// At most this many devices with an identifier are listed.
inline constexpr int kMaxIdentifiedDevices = 20;

inline constexpr std::string_view kSoundDeviceErrorMessage =
    "Sound Device Error!!!\r\nPls check Mike/Line/USB.";
inline constexpr std::string_view kMixerErrorMessage = "Can't open SoundSystem.";

// The message the settings apply shows when the saved device is not in the list.
std::string soundDeviceNotFoundMessage(std::string_view name);

class SoundCapture {
 public:
  struct Ui {
    platform::ComboBox& deviceList;
    platform::MessageBox& messages;
    platform::Shell& shell;
    SettingsStore& settings;
  };

  SoundCapture(platform::AudioCapture& audio, BlockSink& sink, ReceiveShared& shared, Ui ui);
  // Shuts the capture down if that has not happened yet.
  ~SoundCapture();
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  // Fills the device box: the devices in the order the system reports them; devices with an
  // identifier beyond the first kMaxIdentifiedDevices are left out.
  void enumerateCaptureDevices();
  // The operator picked an entry of the device box (takes effect at the next open).
  void onDeviceSelectionChanged();
  // The settings apply: selects the entry whose text is exactly `name`; false when none is.
  bool selectDeviceByName(std::string_view name);
  bool useChosenDevice() const { return useChosenDevice_; }

  // Opens the device and starts the buffer and the capture thread; on failure the operator
  // is told and nothing runs. The channel should be set first.
  bool startCapture();

  // Sound menu.
  void onSoundRight();
  void onSoundLeft();
  void onInputVolume();
  bool rightChecked() const { return channel() == SoundChannel::Right; }
  bool leftChecked() const { return channel() == SoundChannel::Left; }

  SoundChannel channel() const { return channel_.load(std::memory_order_relaxed); }
  // Takes effect from the next block the thread reads.
  void setChannel(SoundChannel channel) { channel_.store(channel, std::memory_order_relaxed); }
  bool captureRunning() const { return captureRunning_.load(std::memory_order_relaxed); }
  // The device that stopped delivering while capture ran (the thread then ended, the operator
  // was told, and captureRunning() went false); kept until a later start succeeds.
  std::optional<platform::CaptureLoss> deviceLoss() const;

  // Run once capture has started (the console shows the spectrum axis of the current range).
  void setOnCaptureStarted(std::function<void()> fn) { onStarted_ = std::move(fn); }

  // Shut-down: asks the thread to stop, wakes it, waits for it, then stops the buffer and
  // releases the device. Safe to call more than once.
  void shutDown();
  // Read by the analysis, which skips its drawing once a stop was asked for.
  const std::atomic<bool>& stopRequested() const { return stopRequested_; }

 private:
  void captureLoop();
  void endLostCapture(platform::CaptureLoss loss);
  std::optional<platform::CaptureDeviceId> chosenId() const;

  platform::AudioCapture& audio_;
  BlockSink& sink_;
  ReceiveShared& shared_;
  Ui ui_;
  std::array<platform::CaptureDeviceId, kMaxIdentifiedDevices> ids_{};
  int idCount_ = 0;
  bool useChosenDevice_ = false;
  std::atomic<SoundChannel> channel_{SoundChannel::None};
  std::atomic<bool> captureRunning_{false};
  std::atomic<bool> stopRequested_{false};
  bool deviceReleased_ = false;
  platform::CaptureEvent event_;
  std::thread thread_;
  std::function<void()> onStarted_;
  mutable std::mutex lossMutex_;
  std::optional<platform::CaptureLoss> loss_;
  // The half being handed on; a member so no block allocates.
  alignas(8) std::array<std::int16_t, kBlockFrames * 2> block_{};
};

}  // namespace sparkwheel

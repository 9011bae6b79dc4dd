#include "receive/sound_capture.h"
#include "settings/settings_slots.h"

#include <cstring>

namespace sparkwheel {

namespace {
// Item data of the device entry without identifier: the default device.
constexpr std::intptr_t kNoIdentifier = -1;

struct Mixer {
  const char* program;
  std::vector<std::string> args;
};
}  // namespace

std::string soundDeviceNotFoundMessage(std::string_view name) {
  std::string text = "Can't find Sound Device [";
  text += name;
  text += "].\r\n Pls select correct Sound Device before the file open.";
  return text;
}

SoundCapture::SoundCapture(platform::AudioCapture& audio, BlockSink& sink, ReceiveShared& shared,
                           Ui ui)
    : audio_(audio), sink_(sink), shared_(shared), ui_(ui) {}

SoundCapture::~SoundCapture() {
  shutDown();
}

void SoundCapture::enumerateCaptureDevices() {
  for (const auto& device : audio_.enumerateDevices()) {
    std::intptr_t data = kNoIdentifier;
    if (device.id) {
      if (idCount_ >= kMaxIdentifiedDevices) continue;
      ids_[static_cast<std::size_t>(idCount_)] = *device.id;
      data = idCount_++;
    }
    const int index = ui_.deviceList.addItem(device.description);
    ui_.deviceList.setItemData(index, data);
  }
}

void SoundCapture::onDeviceSelectionChanged() {
  std::string text = ui_.deviceList.text();
  if (ui_.deviceList.currentIndex() == 0) {
    text.clear();
    useChosenDevice_ = false;
  } else {
    useChosenDevice_ = true;
  }
  ui_.settings.StoreSetting(slot::SoundDevice, text);
}

bool SoundCapture::selectDeviceByName(std::string_view name) {
  for (int i = 0; i < ui_.deviceList.count(); ++i) {
    if (ui_.deviceList.itemText(i) == name) {
      ui_.deviceList.setCurrentIndex(i);
      useChosenDevice_ = true;
      return true;
    }
  }
  return false;
}

std::optional<platform::CaptureDeviceId> SoundCapture::chosenId() const {
  if (!useChosenDevice_) return std::nullopt;
  const int index = ui_.deviceList.currentIndex();
  if (index < 0) return std::nullopt;
  const std::intptr_t data = ui_.deviceList.itemData(index);
  if (data < 0 || data >= idCount_) return std::nullopt;
  return ids_[static_cast<std::size_t>(data)];
}

bool SoundCapture::startCapture() {
  if (captureRunning()) return true;
  // Nothing starts again once the console is shutting down.
  if (stopRequested_.load(std::memory_order_relaxed)) return false;
  // A thread that ended with its device lost has nothing left to do; it is joined so a new
  // one can take its place.
  if (thread_.joinable()) thread_.join();
  const bool opened = audio_.createDevice(chosenId()) &&
                      audio_.createBuffer(platform::CaptureFormat{}, platform::kCaptureBufferBytes);
  bool started = false;
  if (opened) {
    // A notification set-up that fails shows nothing: the buffer still runs, and the
    // shut-down's own wake-up still ends the thread.
    audio_.setNotificationPositions(
        {platform::kCaptureNotifyOffsets.begin(), platform::kCaptureNotifyOffsets.end()}, event_);
    started = audio_.start();
  }
  if (!started) {
    // A half-made device is released now so the next attempt starts clean.
    audio_.stop();
    ui_.messages.show(kSoundDeviceErrorMessage, "Sparkwheel", platform::MessageIcon::Error);
    return false;
  }
  {
    std::lock_guard lock(lossMutex_);
    loss_.reset();
  }
  // Running before the thread starts: a device lost at once clears it again from the thread.
  captureRunning_.store(true, std::memory_order_relaxed);
  thread_ = std::thread([this] { captureLoop(); });
  if (onStarted_) onStarted_();
  return true;
}

void SoundCapture::onSoundRight() {
  setChannel(SoundChannel::Right);
  ui_.settings.StoreSetting(slot::SoundChannel, "RightTone");
  if (!captureRunning()) startCapture();
}

void SoundCapture::onSoundLeft() {
  setChannel(SoundChannel::Left);
  ui_.settings.StoreSetting(slot::SoundChannel, "LeftTone");
  if (!captureRunning()) startCapture();
}

void SoundCapture::onInputVolume() {
  // The desktop's mixer at its input devices tab; the desktop's own sound settings otherwise.
  const Mixer mixers[] = {{"pavucontrol", {"--tab=4"}}, {"gnome-control-center", {"sound"}}};
  for (const auto& mixer : mixers) {
    if (ui_.shell.startProgram(mixer.program, mixer.args)) return;
  }
  ui_.messages.show(kMixerErrorMessage);
}

void SoundCapture::shutDown() {
  stopRequested_.store(true, std::memory_order_relaxed);
  event_.signal();
  if (thread_.joinable()) thread_.join();
  if (captureRunning() && !deviceReleased_) {
    audio_.stop();
    deviceReleased_ = true;
  }
}

std::optional<platform::CaptureLoss> SoundCapture::deviceLoss() const {
  std::lock_guard lock(lossMutex_);
  return loss_;
}

// Runs on the capture thread, which ends after it. The device is released here, since no
// shut-down will do it for a capture that is no longer running; the operator hears of it
// once, and only then does captureRunning go false, so a Sound menu choice made after the box
// opens the device afresh.
void SoundCapture::endLostCapture(platform::CaptureLoss loss) {
  audio_.stop();
  {
    std::lock_guard lock(lossMutex_);
    loss_ = std::move(loss);
  }
  if (!stopRequested_.load(std::memory_order_relaxed))
    ui_.messages.show(kSoundDeviceErrorMessage, "Sparkwheel", platform::MessageIcon::Error);
  captureRunning_.store(false, std::memory_order_relaxed);
}

void SoundCapture::captureLoop() {
  if (stopRequested_.load(std::memory_order_relaxed)) return;
  for (;;) {
    event_.wait();
    if (stopRequested_.load(std::memory_order_relaxed)) return;
    if (auto loss = audio_.deviceLost()) {
      endLostCapture(std::move(*loss));
      return;
    }
    const int position = audio_.capturePosition();
    // The half the device is not writing.
    const int offset = position < platform::kCaptureHalfBytes ? platform::kCaptureHalfBytes : 0;
    if (!shared_.receiveEnabled.load(std::memory_order_relaxed)) continue;
    const std::uint8_t* half = audio_.lock(offset, platform::kCaptureHalfBytes);
    if (!half) continue;
    std::memcpy(block_.data(), half, platform::kCaptureHalfBytes);
    audio_.unlock(offset, platform::kCaptureHalfBytes);
    sink_.processBlock(block_.data(), channel());
  }
}

}  // namespace sparkwheel

/*
 * Presents a replayed recording and the live capture devices as one AudioCapture. createDevice
 * picks the side that owns the identifier and points open_ at it; the buffer, position and lock
 * calls then go to that device. While open_ is null they do nothing and return false, 0 or null,
 * so createDevice must come first, and again after stop.
 */
#include "app/sound_devices.h"

namespace sparkwheel::app {

namespace {
// Identifiers of our own for the entries that have none of their own once the replay stands
// first: the replay itself, and the live system default behind it.
constexpr platform::CaptureDeviceId kReplayId = {'s', 'p', 'a', 'r', 'k', 'w', 'h', 'e',
                                                 'e', 'l', '-', 'r', 'e', 'p', 'l', 'y'};
constexpr platform::CaptureDeviceId kLiveDefaultId = {'s', 'p', 'a', 'r', 'k', 'w', 'h', 'e',
                                                      'e', 'l', '-', 'd', 'e', 'f', 'l', 't'};
}  // namespace

SoundDevices::SoundDevices(std::unique_ptr<platform::AudioCapture> live,
                           std::unique_ptr<platform::AudioCapture> replay, std::string replayName)
    : live_(std::move(live)), replay_(std::move(replay)), replayName_(std::move(replayName)) {}

// The body runs before the members are destroyed, so open_ still points at a living device here.
SoundDevices::~SoundDevices() {
  stop();
}

std::vector<platform::CaptureDeviceInfo> SoundDevices::enumerateDevices() {
  std::vector<platform::CaptureDeviceInfo> devices;
  if (replay_) devices.push_back({replayName_, kReplayId});
  if (live_) {
    for (platform::CaptureDeviceInfo info : live_->enumerateDevices()) {
      // With a replay in the list, an absent identifier selects the replay, so the live default
      // needs one to stay selectable.
      if (replay_ && !info.id) info.id = kLiveDefaultId;
      devices.push_back(std::move(info));
    }
  }
  return devices;
}

bool SoundDevices::createDevice(const std::optional<platform::CaptureDeviceId>& id) {
  stop();
  // The first entry is the default: the replay when there is one.
  if (replay_ && (!id || *id == kReplayId)) {
    // Set before the attempt, so after a failure lastError gives this device's own message.
    open_ = replay_.get();
    return open_->createDevice(std::nullopt);
  }
  if (!live_) {
    error_ = "no sound capture device";
    return false;
  }
  open_ = live_.get();
  // kLiveDefaultId means nothing to the live side, so it is turned back into nullopt; other
  // identifiers pass unchanged.
  return open_->createDevice(id && *id == kLiveDefaultId ? std::nullopt : id);
}

bool SoundDevices::createBuffer(const platform::CaptureFormat& format, int bufferBytes) {
  return open_ && open_->createBuffer(format, bufferBytes);
}

bool SoundDevices::setNotificationPositions(const std::vector<int>& offsets,
                                            platform::CaptureEvent& event) {
  return open_ && open_->setNotificationPositions(offsets, event);
}

bool SoundDevices::start() {
  return open_ && open_->start();
}
int SoundDevices::capturePosition() {
  return open_ ? open_->capturePosition() : 0;
}
const std::uint8_t* SoundDevices::lock(int offset, int bytes) {
  return open_ ? open_->lock(offset, bytes) : nullptr;
}
void SoundDevices::unlock(int offset, int bytes) {
  if (open_) open_->unlock(offset, bytes);
}

void SoundDevices::stop() {
  if (open_) open_->stop();
  // Stopping also lets go of the device, so its lastError and deviceLost must be read before this.
  open_ = nullptr;
}

std::string SoundDevices::lastError() const {
  return open_ ? open_->lastError() : error_;
}

std::optional<platform::CaptureLoss> SoundDevices::deviceLost() const {
  return open_ ? open_->deviceLost() : std::nullopt;
}

}  // namespace sparkwheel::app

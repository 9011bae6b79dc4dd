#include "platform/sndfile/sndfile_capture.h"

#include <algorithm>

namespace sparkwheel::platform::sndfile {

SndfileCapture::SndfileCapture(std::string path, Pacing pacing,
                               std::chrono::milliseconds trailingSilence)
    : path_(std::move(path)), pacing_(pacing), trailing_(trailingSilence) {}

SndfileCapture::~SndfileCapture() {
  stop();
}

std::vector<CaptureDeviceInfo> SndfileCapture::enumerateDevices() {
  const auto slash = path_.find_last_of('/');
  return {{"Recording " + (slash == std::string::npos ? path_ : path_.substr(slash + 1)),
           std::nullopt}};
}

bool SndfileCapture::createDevice(const std::optional<CaptureDeviceId>& id) {
  stop();
  if (id) {
    std::lock_guard lock(errorMutex_);
    error_ = "a recording has no device identifier";
    return false;
  }
  if (!reader_.open(path_)) {
    std::lock_guard lock(errorMutex_);
    error_ = reader_.error();
    return false;
  }
  seconds_ = reader_.seconds();
  open_ = true;
  return true;
}

bool SndfileCapture::createBuffer(const CaptureFormat& format, int bufferBytes) {
  if (!open_ || format.channels != kCaptureChannels || format.framesPerSecond != kCaptureRate ||
      format.bitsPerSample != kCaptureBitsPerSample || bufferBytes <= 0 ||
      bufferBytes % (2 * kCaptureFrameBytes) != 0) {
    std::lock_guard lock(errorMutex_);
    error_ = "a recording plays only as 11025 Hz stereo 16-bit";
    return false;
  }
  ring_.reset(bufferBytes);
  halfBytes_ = bufferBytes / 2;
  return true;
}

bool SndfileCapture::setNotificationPositions(const std::vector<int>& offsets,
                                              CaptureEvent& event) {
  if (!open_) return false;
  ring_.setNotifications(offsets, &event);
  return true;
}

bool SndfileCapture::start() {
  if (!open_ || player_.joinable()) return false;
  stopPlaying_.store(false);
  {
    std::lock_guard lock(mutex_);
    blocksToPlay_.reset();
  }
  player_ = std::thread([this] { play(); });
  return true;
}

int SndfileCapture::capturePosition() {
  return ring_.position();
}

const std::uint8_t* SndfileCapture::lock(int offset, int bytes) {
  return ring_.lock(offset, bytes);
}

void SndfileCapture::unlock(int, int) {
  ring_.unlock();
}

void SndfileCapture::stop() {
  {
    std::lock_guard lock(mutex_);
    stopPlaying_.store(true);
  }
  changed_.notify_all();
  ring_.wakeWaiters();
  if (player_.joinable()) player_.join();
  open_ = false;
}

std::string SndfileCapture::lastError() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

double SndfileCapture::secondsDelivered() const {
  const double delivered = static_cast<double>(framesDelivered_.load()) / kCaptureRate;
  // A recording that does not know its length (an Ogg stream cut short) is not held to it.
  return seconds_ > 0 ? std::min(seconds_, delivered) : delivered;
}

bool SndfileCapture::waitPlayed(std::chrono::steady_clock::time_point deadline) {
  std::uint64_t blocks = 0;
  {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline,
                             [&] { return blocksToPlay_.has_value() || stopPlaying_.load(); }))
      return false;
    if (!blocksToPlay_) return false;
    blocks = *blocksToPlay_;
  }
  return ring_.waitForUnlocks(blocks, deadline, [&] { return stopPlaying_.load(); });
}

void SndfileCapture::play() {
  const std::size_t halfFrames = static_cast<std::size_t>(halfBytes_ / kCaptureFrameBytes);
  std::vector<std::int16_t> half(halfFrames * 2);
  const auto blockTime =
      std::chrono::duration<double>(static_cast<double>(halfFrames) / kCaptureRate);
  const auto trailingBlocks = static_cast<std::uint64_t>(
      std::chrono::duration<double>(trailing_).count() / blockTime.count() + 0.999);
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t written = 0;
  std::uint64_t endAt = 0;  // blocks written once the recording ran out
  bool ended = false, announced = false;
  // Real time: a reader whose wait ran out is not reading (the receiver is off while the
  // station sends). It is not waited for again until it takes a half, and the halves it did
  // not take are not waited for at all; otherwise every later half would wait its full time
  // and the recording would play at a fraction of its pace for the rest of the run.
  std::uint64_t untaken = 0;
  bool readerAway = false;
  std::uint64_t unlocksWhenAway = 0;
  while (!stopPlaying_.load()) {
    if (pacing_ == Pacing::Fast) {
      // Every earlier half must have been read before this one is written.
      while (!ring_.waitForUnlocks(written,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(1),
                                   [&] { return stopPlaying_.load(); })) {
        if (stopPlaying_.load()) return;
      }
    } else {
      // A reader held up for a moment (a loaded machine) loses nothing: the half about to be
      // overwritten waits for it, though never long, since a reader that is not reading at
      // all (while the station sends) must not stop the recording.
      if (written >= 2) {
        const std::uint64_t unlocks = ring_.unlocks();
        if (readerAway && unlocks == unlocksWhenAway) {
          untaken = unlocks < written - 1 ? written - 1 - unlocks : 0;
        } else {
          readerAway = false;
          if (!ring_.waitForUnlocks(
                  written - 1 - untaken,
                  std::chrono::steady_clock::now() + std::chrono::milliseconds(500),
                  [&] { return stopPlaying_.load(); })) {
            if (stopPlaying_.load()) return;
            readerAway = true;
            unlocksWhenAway = ring_.unlocks();
            untaken = unlocksWhenAway < written - 1 ? written - 1 - unlocksWhenAway : 0;
          }
        }
      }
      const auto due = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     blockTime * static_cast<double>(written + 1));
      std::unique_lock lock(mutex_);
      if (changed_.wait_until(lock, due, [&] { return stopPlaying_.load(); })) return;
    }
    std::size_t got = ended ? 0 : reader_.read(half.data(), halfFrames);
    if (got < halfFrames) {
      std::fill(half.begin() + static_cast<std::ptrdiff_t>(2 * got), half.end(), std::int16_t{0});
      if (!ended) {
        ended = true;
        endAt = written + 1;
        if (!reader_.error().empty()) {
          std::lock_guard lock(errorMutex_);
          error_ = reader_.error();
        }
      }
    }
    framesDelivered_.fetch_add(got);
    ring_.write(reinterpret_cast<const std::uint8_t*>(half.data()),
                static_cast<std::size_t>(halfBytes_));
    ++written;
    if (ended && !announced && written >= endAt + trailingBlocks) {
      announced = true;
      {
        std::lock_guard lock(mutex_);
        blocksToPlay_ = written;
      }
      changed_.notify_all();
    }
    // A device goes on capturing after the recording: silence, until it is stopped.
  }
}

}  // namespace sparkwheel::platform::sndfile

/*
 * Turns device audio into interleaved stereo in two stages: channels are mapped to two, then the
 * rate is converted if it differs from kCaptureRate. setUp must succeed before convert, since it
 * sizes the buffers and decides whether a resampler exists. A null resampler selects the direct
 * path, where the mapped samples themselves are returned.
 */
#include "platform/portaudio/capture_converter.h"

#include <soxr.h>

#include <algorithm>

#include "platform/audio_capture.h"

namespace sparkwheel::platform::portaudio {

CaptureConverter::~CaptureConverter() {
  release();
}

void CaptureConverter::release() {
  if (resampler_) soxr_delete(static_cast<soxr_t>(resampler_));
  resampler_ = nullptr;
}

bool CaptureConverter::setUp(double deviceRate, int deviceChannels, std::size_t maxFrames) {
  // Drops an earlier resampler, so a new setup at the capture rate does not go on converting.
  release();
  if (deviceRate <= 0 || deviceChannels < 1 || maxFrames == 0) {
    error_ = "the input device reports no usable format";
    return false;
  }
  channels_ = deviceChannels;
  stereo_.assign(2 * maxFrames, 0);
  if (deviceRate != kCaptureRate) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    resampler_ = soxr_create(deviceRate, kCaptureRate, 2, &err, &io, &quality, nullptr);
    if (err) {
      resampler_ = nullptr;
      error_ = std::string("cannot convert the input device's rate: ") + err;
      return false;
    }
    // Expected output plus 64 spare frames: 256 frames at 44100 Hz become 64 at 11025, so room is
    // made for 128.
    const auto outFrames = static_cast<std::size_t>(maxFrames * kCaptureRate / deviceRate) + 64;
    converted_.assign(2 * outFrames, 0);
  }
  return true;
}

const std::int16_t* CaptureConverter::convert(const std::int16_t* frames, std::size_t count,
                                              std::size_t& outFrames) {
  // Input beyond maxFrames is dropped instead of overrunning the buffer.
  count = std::min(count, stereo_.size() / 2);
  const auto channels = static_cast<std::size_t>(channels_);
  for (std::size_t f = 0; f < count; ++f) {
    stereo_[2 * f] = frames[f * channels];
    stereo_[2 * f + 1] = frames[f * channels + (channels > 1 ? 1 : 0)];
  }
  if (!resampler_) {
    outFrames = count;
    return stereo_.data();
  }
  outFrames = 0;
  soxr_process(static_cast<soxr_t>(resampler_), stereo_.data(), count, nullptr, converted_.data(),
               converted_.size() / 2, &outFrames);
  return converted_.data();
}

}  // namespace sparkwheel::platform::portaudio

// What a sound card delivers (its own rate, one or more channels of 16-bit samples) turned
// into the capture format, 11025 Hz stereo, as it streams: a mono card feeds both channels,
// of more channels the first two are taken, another rate is converted with libsoxr. The
// buffers are made once, so converting allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sparkwheel::platform::portaudio {

class CaptureConverter {
 public:
  CaptureConverter() = default;
  ~CaptureConverter();
  CaptureConverter(const CaptureConverter&) = delete;
  CaptureConverter& operator=(const CaptureConverter&) = delete;

  // For calls of at most maxFrames device frames; false, with error() saying why, when the
  // rate cannot be converted.
  bool setUp(double deviceRate, int deviceChannels, std::size_t maxFrames);
  void release();
  const std::string& error() const { return error_; }
  bool converting() const { return resampler_ != nullptr; }

  // Converts `count` device frames; the result (interleaved stereo at 11025 Hz) stays valid
  // until the next call. A converter gives out somewhat fewer frames at first (its delay).
  const std::int16_t* convert(const std::int16_t* frames, std::size_t count,
                              std::size_t& outFrames);

 private:
  void* resampler_ = nullptr;  // soxr_t
  int channels_ = 0;
  std::vector<std::int16_t> stereo_, converted_;
  std::string error_;
};

}  // namespace sparkwheel::platform::portaudio

#include "platform/sndfile/audio_file_reader.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sndfile/container_check.h"

namespace sparkwheel::platform::sndfile {

namespace {
constexpr int kRate = 11025;
constexpr std::size_t kChunkFrames = 1024;

std::int16_t toSample(float v) {
  if (std::isnan(v)) return 0;  // a damaged float file; lround of NaN has no defined result
  const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::lround(scaled));
}
}  // namespace

struct AudioFileReader::State {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  soxr_t resampler = nullptr;
  bool fileDone = false;         // every frame of the file has been read
  std::string containerProblem;  // found at open, told once the sound has run out
  std::uint64_t fileFramesRead = 0;
  bool drained = false;           // and the converter has given back what it held
  std::vector<float> fileFrames;  // one chunk of the file, its own channels
  std::vector<float> stereo;      // the chunk as two channels
  std::vector<float> converted;   // converter output waiting to be handed out
  std::size_t convertedStart = 0;

  ~State() {
    if (resampler) soxr_delete(resampler);
    if (file) sf_close(file);
  }
};

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& path) {
  state_.reset();
  framesRead_ = 0;
  auto state = std::make_unique<State>();
  state->file = sf_open(path.c_str(), SFM_READ, &state->info);
  if (!state->file) {
    error_ = path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (state->info.channels < 1 || state->info.samplerate < 1) {
    error_ = path + ": not a recording with sound in it";
    return false;
  }
  if (state->info.samplerate != kRate) {
    soxr_error_t err = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    state->resampler =
        soxr_create(state->info.samplerate, kRate, 2, &err, nullptr, &quality, nullptr);
    if (err) {
      error_ = path + ": cannot convert " + std::to_string(state->info.samplerate) + " Hz: " + err;
      return false;
    }
  }
  state->fileFrames.resize(kChunkFrames * static_cast<std::size_t>(state->info.channels));
  state->stereo.resize(kChunkFrames * 2);
  const double ratio = static_cast<double>(kRate) / state->info.samplerate;
  state->converted.reserve(static_cast<std::size_t>(kChunkFrames * ratio + 64) * 2);
  state->containerProblem =
      sndfile::containerProblem(path, state->info.format & SF_FORMAT_TYPEMASK);
  error_.clear();
  state_ = std::move(state);
  return true;
}

int AudioFileReader::fileRate() const {
  return state_ ? state_->info.samplerate : 0;
}
int AudioFileReader::fileChannels() const {
  return state_ ? state_->info.channels : 0;
}

double AudioFileReader::seconds() const {
  // An Ogg stream whose end was not found has no known length: libsndfile says SF_COUNT_MAX.
  if (!state_ || state_->info.samplerate <= 0 || state_->info.frames == SF_COUNT_MAX) return 0;
  return static_cast<double>(state_->info.frames) / state_->info.samplerate;
}

std::size_t AudioFileReader::read(std::int16_t* frames, std::size_t maxFrames) {
  if (!state_) return 0;
  State& s = *state_;
  std::size_t done = 0;
  while (done < maxFrames) {
    // Hand out what the converter gave back first.
    const std::size_t waiting = (s.converted.size() - s.convertedStart) / 2;
    if (waiting > 0) {
      const std::size_t n = std::min(waiting, maxFrames - done);
      for (std::size_t i = 0; i < 2 * n; ++i)
        frames[2 * done + i] = toSample(s.converted[s.convertedStart + i]);
      s.convertedStart += 2 * n;
      done += n;
      continue;
    }
    s.converted.clear();
    s.convertedStart = 0;
    if (s.drained) break;
    std::size_t got = 0;
    if (!s.fileDone) {
      const sf_count_t n = sf_readf_float(s.file, s.fileFrames.data(), kChunkFrames);
      got = n > 0 ? static_cast<std::size_t>(n) : 0;
      s.fileFramesRead += got;
      if (n < 0 || sf_error(s.file) != SF_ERR_NO_ERROR) {
        // The frames read before the error, and what the converter holds, are still good.
        error_ = sf_strerror(s.file);
        s.fileDone = true;
      } else if (got == 0) {
        s.fileDone = true;
        error_ = endProblem();
      }
      const auto ch = static_cast<std::size_t>(s.info.channels);
      for (std::size_t f = 0; f < got; ++f) {
        s.stereo[2 * f] = s.fileFrames[f * ch];
        s.stereo[2 * f + 1] = s.fileFrames[f * ch + (ch > 1 ? 1 : 0)];
      }
    }
    if (!s.resampler) {
      if (got == 0) {
        s.drained = true;
        break;
      }
      s.converted.assign(s.stereo.begin(), s.stereo.begin() + static_cast<std::ptrdiff_t>(2 * got));
      continue;
    }
    // Converting: at the end, a null input asks the converter for what it still holds.
    const std::size_t capacity = s.converted.capacity() / 2;
    s.converted.resize(2 * capacity);
    std::size_t out = 0;
    soxr_process(s.resampler, got == 0 ? nullptr : s.stereo.data(), got, nullptr,
                 s.converted.data(), capacity, &out);
    s.converted.resize(2 * out);
    if (s.fileDone && got == 0 && out == 0) s.drained = true;
  }
  framesRead_ += done;
  return done;
}

std::string AudioFileReader::endProblem() const {
  const State& s = *state_;
  if (!s.containerProblem.empty()) return s.containerProblem;
  const sf_count_t claimed = s.info.frames;
  if (claimed > 0 && claimed != SF_COUNT_MAX &&
      s.fileFramesRead < static_cast<std::uint64_t>(claimed)) {
    const auto seconds = [&](double frames) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f s", frames / s.info.samplerate);
      return std::string(text);
    };
    return "the recording ends after " + seconds(static_cast<double>(s.fileFramesRead)) +
           " of the " + seconds(static_cast<double>(claimed)) +
           " it counts; the file is cut short or damaged";
  }
  return "";
}

}  // namespace sparkwheel::platform::sndfile

#include "common/keyed_tone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace sparkwheel::cli {

KeyedToneRenderer::KeyedToneRenderer(const ToneShape& shape, Sink sink)
    : shape_(shape),
      sink_(std::move(sink)),
      ramp_(std::max(1.0, shape.edgeMs * shape.sampleRate / 1000.0)),
      step_(2.0 * std::numbers::pi / shape.sampleRate),
      rate_(shape.sampleRate),
      turnSin_(std::sin(step_ * std::fmod(shape.toneHz, rate_))),
      turnCos_(std::cos(step_ * std::fmod(shape.toneHz, rate_))) {
  block_.reserve(kBlockSamples);
}

bool KeyedToneRenderer::edge(const KeyEdge& edge) {
  if (!renderBefore(edge.timeMs)) return false;
  // Each edge starts a ramp toward its state; a short mark ramps only part way.
  target_ = edge.down ? 1.0 : 0.0;
  lastEdgeMs_ = edge.timeMs;
  return true;
}

bool KeyedToneRenderer::finish(double tailMs) {
  const double endMs = std::max(0.0, lastEdgeMs_ + tailMs);
  return renderUntil(static_cast<std::uint64_t>(endMs * shape_.sampleRate / 1000.0)) && flush();
}

// Every sample whose time lies before timeMs: an edge takes effect on the sample at its time.
bool KeyedToneRenderer::renderBefore(double timeMs) {
  const double rate = shape_.sampleRate;
  const double first = std::ceil(timeMs * rate / 1000.0);
  std::uint64_t end = first <= 0 ? 0 : static_cast<std::uint64_t>(first);
  // The sample times, exactly as they are compared: n * 1000 / rate.
  while (end > 0 && static_cast<double>(end - 1) * 1000.0 / rate >= timeMs) --end;
  while (static_cast<double>(end) * 1000.0 / rate < timeMs) ++end;
  return renderUntil(end);
}

bool KeyedToneRenderer::renderUntil(std::uint64_t end) {
  if (failed_) return false;
  for (; next_ < end; ++next_) {
    if (envelope_ < target_) envelope_ = std::min(target_, envelope_ + 1.0 / ramp_);
    if (envelope_ > target_) envelope_ = std::max(target_, envelope_ - 1.0 / ramp_);
    float sample = 0.0f;
    if (envelope_ > 0.0) {
      // Raised cosine of the linear ramp position (1 at the top of the ramp).
      const double shaped =
          envelope_ >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * envelope_);
      sample = static_cast<float>(shape_.amplitude * shaped * sine(next_));
    }
    block_.push_back(sample);
    if (block_.size() == kBlockSamples && !flush()) return false;
  }
  return true;
}

// The tone at sample n. A sine per sample made most of the time of a long recording, so the
// tone is a phasor turned by one sample's phase, set exactly from the cycles done (the
// remainder of toneHz * n by the rate) at the start of each mark and every kAnchorSamples:
// the error never grows, and a sample's value does not depend on how the edges came in.
double KeyedToneRenderer::sine(std::uint64_t n) {
  if (n != phasorAt_ + 1 || n % kAnchorSamples == 0) {
    const double cycles = std::fmod(shape_.toneHz * static_cast<double>(n), rate_);
    sin_ = std::sin(step_ * cycles);
    cos_ = std::cos(step_ * cycles);
  } else {
    const double s = sin_ * turnCos_ + cos_ * turnSin_;
    cos_ = cos_ * turnCos_ - sin_ * turnSin_;
    sin_ = s;
  }
  phasorAt_ = n;
  return sin_;
}

bool KeyedToneRenderer::flush() {
  if (failed_) return false;
  if (!block_.empty() && sink_ && !sink_(block_.data(), block_.size())) failed_ = true;
  block_.clear();
  return !failed_;
}

std::vector<float> renderKeyedTone(const std::vector<KeyEdge>& edges, const ToneShape& shape,
                                   double tailMs) {
  const double endMs = (edges.empty() ? 0.0 : edges.back().timeMs) + tailMs;
  const auto total = static_cast<std::size_t>(std::max(0.0, endMs) * shape.sampleRate / 1000.0);
  std::vector<float> out;
  out.reserve(total + 1);
  KeyedToneRenderer renderer(shape, [&](const float* samples, std::size_t count) {
    out.insert(out.end(), samples, samples + count);
    return true;
  });
  for (const KeyEdge& e : edges) renderer.edge(e);
  renderer.finish(tailMs);
  // The last edge may fall between two samples, and a tail shorter than a sample ends before
  // the sample that edge was rendered up to.
  out.resize(total, 0.0f);
  return out;
}

std::string writeWav(const std::string& path, const std::vector<float>& mono, int sampleRate,
                     int channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return "cannot write " + path + ": " + sf_strerror(nullptr);
  std::vector<float> frames;
  const std::vector<float>* data = &mono;
  if (channels == 2) {
    frames.reserve(mono.size() * 2);
    for (float s : mono) frames.insert(frames.end(), {s, s});
    data = &frames;
  }
  const auto written = sf_writef_float(file, data->data(), static_cast<sf_count_t>(mono.size()));
  std::string error;
  if (written != static_cast<sf_count_t>(mono.size())) error = "short write to " + path;
  if (sf_close(file) != 0 && error.empty()) error = "cannot finish " + path;
  return error;
}

namespace {
// A WAV file counts its bytes in 32 bits; its header takes 44 of them.
constexpr std::uint64_t kWavDataLimit = std::numeric_limits<std::uint32_t>::max() - 44;
}  // namespace

WavStreamWriter::~WavStreamWriter() {
  if (file_) closeAndRemove();
}

std::string WavStreamWriter::create(const std::string& path, int sampleRate) {
  if (file_) closeAndRemove();
  path_ = path;
  error_.clear();
  bytes_ = 0;
  removable_ = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return error_ = "cannot write " + path + ": " + std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    removable_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // libsndfile owns the descriptor from here on, failed or not.
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    error_ = "cannot write " + path + ": " + sf_strerror(nullptr);
    closeAndRemove();
    return error_;
  }
  return "";
}

bool WavStreamWriter::write(const float* samples, std::size_t count) {
  if (!file_ || !error_.empty()) return false;
  if (bytes_ + 2 * count > kWavDataLimit) {
    error_ = "cannot write " + path_ + ": the recording passes the 4 GB a WAV file can hold";
    return false;
  }
  errno = 0;
  const sf_count_t written = sf_write_float(file_, samples, static_cast<sf_count_t>(count));
  bytes_ += 2 * static_cast<std::uint64_t>(std::max<sf_count_t>(written, 0));
  if (written != static_cast<sf_count_t>(count)) {
    const int why = errno;
    error_ = "cannot write " + path_ + ": " + (why != 0 ? std::strerror(why) : sf_strerror(file_));
    return false;
  }
  return true;
}

std::string WavStreamWriter::finish() {
  if (!file_) return error_.empty() ? error_ = "no recording was started" : error_;
  if (!error_.empty()) {
    closeAndRemove();
    return error_;
  }
  // The header gets its lengths here. libsndfile's close does not tell whether it could
  // write them, so they are written first and checked.
  errno = 0;
  sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  const int headerError = sf_error(file_);
  const int why = errno;
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (headerError != SF_ERR_NO_ERROR || closed != 0) {
    error_ = "cannot finish " + path_ + ": " +
             (why != 0 ? std::strerror(why)
                       : sf_error_number(headerError != SF_ERR_NO_ERROR ? headerError : closed));
    closeAndRemove();
    return error_;
  }
  return "";
}

void WavStreamWriter::discard() {
  closeAndRemove();
}

void WavStreamWriter::closeAndRemove() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (!removable_) return;
  removable_ = false;
  // Only the file this writer opened: never one put in its place since.
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
    ::unlink(path_.c_str());
}

}  // namespace sparkwheel::cli

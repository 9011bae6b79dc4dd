#include "common/keyed_tone.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sparkwheel::cli {

std::vector<float> renderKeyedTone(const std::vector<KeyEdge>& edges, const ToneShape& shape,
                                   double tailMs) {
  const double rate = shape.sampleRate;
  const double endMs = (edges.empty() ? 0.0 : edges.back().timeMs) + tailMs;
  const auto total = static_cast<std::size_t>(std::max(0.0, endMs) * rate / 1000.0);
  std::vector<float> out(total, 0.0f);
  const double ramp = std::max(1.0, shape.edgeMs * rate / 1000.0);  // samples
  const double step = 2.0 * std::numbers::pi * shape.toneHz / rate;

  // Envelope: each edge starts a ramp toward its state; a short mark ramps only part way.
  double envelope = 0.0;
  double target = 0.0;
  std::size_t next = 0;
  for (std::size_t n = 0; n < total; ++n) {
    const double tMs = n * 1000.0 / rate;
    while (next < edges.size() && edges[next].timeMs <= tMs) target = edges[next++].down ? 1 : 0;
    if (envelope < target) envelope = std::min(target, envelope + 1.0 / ramp);
    if (envelope > target) envelope = std::max(target, envelope - 1.0 / ramp);
    // Raised cosine of the linear ramp position.
    const double shaped = 0.5 - 0.5 * std::cos(std::numbers::pi * envelope);
    out[n] = static_cast<float>(shape.amplitude * shaped * std::sin(step * n));
  }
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

}  // namespace sparkwheel::cli

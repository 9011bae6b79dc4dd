#include "common/cw_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sparkwheel::cli {

namespace {
constexpr double kRate = 11025.0;
constexpr double kNoiseBandwidthHz = 2500.0;
}  // namespace

std::uint64_t SeededRandom::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SeededRandom::uniform() {
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double SeededRandom::normal() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double u = 0;
  do u = uniform();
  while (u <= 0);
  const double v = uniform();
  const double r = std::sqrt(-2.0 * std::log(u));
  spare_ = r * std::sin(2 * std::numbers::pi * v);
  haveSpare_ = true;
  return r * std::cos(2 * std::numbers::pi * v);
}

std::vector<KeyEdge> keyText(const MorseTables& tables, const Sending& sending, double startMs,
                             SeededRandom& random) {
  const double unit = 1200.0 / sending.wpm;
  std::vector<KeyEdge> edges;
  double t = startMs;
  // A hand is never exact, but never so far off that a dot becomes a dash.
  auto vary = [&](double units) {
    const double f = 1.0 + sending.timingJitter * std::clamp(random.normal(), -2.0, 2.0);
    return units * unit * std::max(0.3, f);
  };
  for (char c : sending.text) {
    const auto pattern = tables.lookupPattern(std::string_view(&c, 1));
    if (!pattern) continue;
    for (char digit : *pattern) {
      switch (digit) {
        case '1':
        case '3':
          edges.push_back({t, true});
          t += vary(digit == '1' ? 1 : 3);
          edges.push_back({t, false});
          break;
        case '4':
        case '0':
          t += vary(1);
          break;
        case '5':
        case '2':
          // The element gap is in the pattern before "5"; "2" follows the last element.
          t += vary(digit == '5' ? 2 : 3);
          break;
        case '6':
          t += vary(4);  // with the letter gap before it, seven units
          break;
        default:
          break;
      }
    }
  }
  return edges;
}

double addSending(std::vector<float>& mix, const MorseTables& tables, const Sending& sending,
                  double startMs, SeededRandom& random) {
  const auto edges = keyText(tables, sending, startMs, random);
  ToneShape shape;
  shape.toneHz = sending.toneHz;
  shape.amplitude = sending.amplitude;
  shape.sampleRate = static_cast<int>(kRate);
  const auto tone = renderKeyedTone(edges, shape, 0.0);
  if (mix.size() < tone.size()) mix.resize(tone.size(), 0.0f);
  const double phase = random.uniform() * 2 * std::numbers::pi;
  for (std::size_t n = 0; n < tone.size(); ++n) {
    double gain = 1.0;
    if (sending.fadeDepth > 0) {
      const double s =
          0.5 + 0.5 * std::sin(2 * std::numbers::pi * n / (sending.fadePeriodS * kRate) + phase);
      gain = 1.0 - sending.fadeDepth * s;
    }
    mix[n] += static_cast<float>(tone[n] * gain);
  }
  return edges.empty() ? startMs : edges.back().timeMs;
}

void addNoise(std::vector<float>& mix, double amplitude, double snrDb, SeededRandom& random) {
  const double signalPower = amplitude * amplitude / 2.0;
  const double inBand = kNoiseBandwidthHz / (kRate / 2.0);
  const double sigma = std::sqrt(signalPower / (std::pow(10.0, snrDb / 10.0) * inBand));
  for (auto& s : mix) s += static_cast<float>(sigma * random.normal());
}

double lengthMs(const std::vector<float>& mix) {
  return mix.size() * 1000.0 / kRate;
}

}  // namespace sparkwheel::cli

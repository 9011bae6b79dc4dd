/*
 * Recordings are built up in one mono float buffer: a text becomes timed key edges, the edges
 * become a tone added to the mix, noise goes on top at a level worked out from a tone amplitude,
 * and the sum can be scaled to a peak. The noise functions fill only the samples already present,
 * so the sendings have to be added before them. Each random step advances the generator it is
 * given, so the order of calls is part of what a seed reproduces.
 */
#include "common/cw_synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace sparkwheel::cli {

namespace {
constexpr double kRate = 11025.0;
constexpr double kNoiseBandwidthHz = 2500.0;
}  // namespace

std::uint64_t SeededRandom::next() {
  // Only this addition changes the state, wrapping modulo 2^64; the mixing below works on a copy.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SeededRandom::uniform() {
  // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up
  // to 1.
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double SeededRandom::normal() {
  // Each pair of uniforms gives two deviates; the sine one is kept for the next call, so only
  // every second call draws from the generator.
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double u = 0;
  // Zero is drawn again because its logarithm is infinite.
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
    // With a jitter of 0.1 the factor stays within 0.8 to 1.2, so a dot lasts at most 1.2 units
    // and a dash at least 2.4. The floor of 0.3 keeps lengths positive when the jitter is large. A
    // deviate is drawn even at zero jitter, so the jitter setting does not shift later random
    // numbers.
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
  // Drawn even without fading, so switching the fade on leaves the numbers that follow unchanged.
  const double phase = random.uniform() * 2 * std::numbers::pi;
  for (std::size_t n = 0; n < tone.size(); ++n) {
    double gain = 1.0;
    if (sending.fadeDepth > 0) {
      // s swings between 0 and 1, so a depth of 0.6 moves the gain between 1.0 and 0.4.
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
  // White noise spreads evenly up to half the sample rate, and only the inBand share, about 0.45,
  // counts towards the SNR. For amplitude 0.3 at 10 dB: 0.045 / (10 * 0.4535) gives a sigma of
  // about 0.1.
  const double sigma = std::sqrt(signalPower / (std::pow(10.0, snrDb / 10.0) * inBand));
  for (auto& s : mix) s += static_cast<float>(sigma * random.normal());
}

namespace {
// In-place radix-2 transform of a power-of-two length; inverse with the conjugate twiddles.
void transform(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  // j counts in bit-reversed order: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. The test i < j swaps
  // each pair once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1 : -1);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}
}  // namespace

void addBandNoise(std::vector<float>& mix, double amplitude, double snrDb, double centreHz,
                  double bandwidthHz, SeededRandom& random) {
  if (mix.empty() || bandwidthHz <= 0) return;
  std::size_t n = 1;
  while (n < mix.size()) n <<= 1;
  // Random phases and Gaussian amplitudes in the band's bins, nothing elsewhere.
  std::vector<std::complex<double>> spectrum(n);
  const double binHz = kRate / static_cast<double>(n);
  // Bins 0 and n/2 are their own mirror images and are left out.
  const auto lo = static_cast<std::size_t>(std::max(1.0, (centreHz - bandwidthHz / 2) / binHz));
  const auto hi =
      std::min(n / 2 - 1, static_cast<std::size_t>((centreHz + bandwidthHz / 2) / binHz));
  for (std::size_t k = lo; k <= hi; ++k) {
    spectrum[k] = {random.normal(), random.normal()};
    // Conjugate mirror bins make the transformed signal real, so taking real() below loses
    // nothing.
    spectrum[n - k] = std::conj(spectrum[k]);
  }
  transform(spectrum, true);
  double power = 0;
  // Measured over the samples actually used, which also absorbs the transform's missing 1/n
  // factor.
  for (std::size_t i = 0; i < mix.size(); ++i) power += spectrum[i].real() * spectrum[i].real();
  power /= static_cast<double>(mix.size());
  // A band too narrow to hold a bin has no power to scale.
  if (!(power > 0)) return;
  const double wanted = amplitude * amplitude / 2.0 / std::pow(10.0, snrDb / 10.0);
  const double scale = std::sqrt(wanted / power);
  for (std::size_t i = 0; i < mix.size(); ++i)
    mix[i] += static_cast<float>(scale * spectrum[i].real());
}

double scaleToPeak(std::vector<float>& mix, double peakDbfs) {
  float peak = 0;
  for (float s : mix) peak = std::max(peak, std::abs(s));
  if (!(peak > 0)) return 1.0;
  const double factor = std::pow(10.0, peakDbfs / 20.0) / peak;
  for (auto& s : mix) s = static_cast<float>(s * factor);
  return factor;
}

double fadeDepthForDb(double db) {
  // A fade of 20 dB leaves a tenth of the amplitude, so the depth is 0.9.
  return 1.0 - std::pow(10.0, -db / 20.0);
}

double lengthMs(const std::vector<float>& mix) {
  return mix.size() * 1000.0 / kRate;
}

}  // namespace sparkwheel::cli

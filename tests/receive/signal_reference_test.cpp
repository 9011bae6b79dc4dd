// processBlock and the tone and level analysis against a plain model of the receiver written
// loop for loop from its description: median, comb, block autocorrelation, windows with
// their tails, NR1/NR2, the scaled window, the transform with its own constants, the levels,
// the rank filter, the tone follow and the automatic threshold. Every tick's level and
// threshold and the tone bin must agree exactly, over many blocks of changing signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "receive/frequency_table.h"
#include "receive/signal_chain.h"
#include "receive/support/signal_fakes.h"

namespace sparkwheel {
namespace {

using test_support::RecordingTickSink;

// The transform exactly as described: bit reversal, then log2(N) butterfly stages with the
// twiddle cos(2 pi k / N) - i sin(2 pi k / N), pi = 3.1415926; the window scaled by the gain.
std::vector<double> referenceSpectrum(const std::vector<double>& in, int n, double gain) {
  std::vector<std::complex<double>> a(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double h = (0.54 - 0.46 * std::cos(6.2831852 * i / (n - 1))) * gain;
    a[static_cast<std::size_t>(i)] = {in[static_cast<std::size_t>(i)] * h, 0.0};
  }
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  std::vector<std::complex<double>> twiddles(static_cast<std::size_t>(n / 2));
  for (int k = 0; k < n / 2; ++k) {
    twiddles[static_cast<std::size_t>(k)] = {std::cos(2.0 * 3.1415926 * k / n),
                                             -std::sin(2.0 * 3.1415926 * k / n)};
  }
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    if (r > i) std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(r)]);
  }
  for (int half = 1; half < n; half *= 2) {
    for (int start = 0; start < n; start += 2 * half) {
      for (int m = 0; m < half; ++m) {
        const int k = m * (n / (2 * half));
        const double wr = twiddles[static_cast<std::size_t>(k)].real();
        const double wi = twiddles[static_cast<std::size_t>(k)].imag();
        auto& p = a[static_cast<std::size_t>(start + m)];
        auto& q = a[static_cast<std::size_t>(start + m + half)];
        const double tr = wr * q.real() - wi * q.imag();
        const double ti = wr * q.imag() + wi * q.real();
        q = {p.real() - tr, p.imag() - ti};
        p = {p.real() + tr, p.imag() + ti};
      }
    }
  }
  std::vector<double> out(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const auto& c = a[static_cast<std::size_t>(k)];
    out[static_cast<std::size_t>(k)] = std::sqrt(c.real() * c.real() + c.imag() * c.imag());
  }
  return out;
}

std::vector<double> referenceAutocorrelation(const std::vector<double>& w, int n, int lags,
                                             double divisor) {
  std::vector<double> r(static_cast<std::size_t>(lags));
  for (int j = 0; j < lags; ++j) {
    double s = 0;
    for (int i = 0; i <= n - 1 - j; ++i) {
      s += w[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i + j)];
    }
    r[static_cast<std::size_t>(j)] = s / (n - j) / divisor;
  }
  return r;
}

int referenceLevel(double magnitude, int n) {
  if (magnitude == 0.0) return -90;
  const int db = static_cast<int>(20.0 * std::log10((magnitude / n) / 32768.0));
  return std::clamp(db, -90, 0);
}

struct ReferenceReceiver {
  // Conditioning.
  int noiseMode = 2;  // 0 off, 1 NR1, 2 NR2
  bool qrm = false;
  double gain = 1.0;
  std::array<double, 4> history{};
  std::vector<double> tails = std::vector<double>(288, 0.0);
  // Tone.
  int tone = 28, base = 16;
  bool toneAuto = false;
  int candidate = 28, count = 0;
  // Level.
  std::vector<int> raws = std::vector<int>(9, -90);
  int threshold = -45;
  bool thresholdAuto = false;
  int highest = -90, lowest = 0;
  int width = kLevelDisplayWidth;
  int sweepX = -1;
  bool drawFlag = true;
  std::vector<int> levels, thresholds;

  void block(const std::vector<double>& x) {
    std::vector<double> y(1024);
    for (int i = 0; i < 1024; ++i) {
      std::array<double, 5> v;
      for (int j = 0; j < 5; ++j) {
        const int at = i - 4 + j;
        v[static_cast<std::size_t>(j)] =
            at < 0 ? history[static_cast<std::size_t>(4 + at)] : x[static_cast<std::size_t>(at)];
      }
      std::sort(v.begin(), v.end());
      y[static_cast<std::size_t>(i)] = v[2];
    }
    for (int k = 0; k < 4; ++k) history[static_cast<std::size_t>(k)] = x[1020 + k];
    if (qrm) {
      std::array<int, 8> d{};
      for (int m = 1; m <= 7; ++m) d[static_cast<std::size_t>(m)] = m * 512 / tone;
      for (int j = 0; j <= 1023 - d[7]; ++j) {
        double s = 0;
        for (int m = 0; m <= 7; ++m) s += y[static_cast<std::size_t>(j + d[m])];
        y[static_cast<std::size_t>(j)] = s * 0.125;
      }
    }
    auto r = referenceAutocorrelation(y, 600, 512, 300.0);
    r[0] = 0;
    toneSearch(referenceSpectrum(r, 512, gain));

    std::vector<double> all = tails;
    all.insert(all.end(), y.begin(), y.end());
    for (int t = 0; t < 32; ++t) {
      std::vector<double> w(all.begin() + 32 * t, all.begin() + 32 * t + 300);
      std::vector<double> v = w;
      if (noiseMode == 1) v = referenceAutocorrelation(w, 300, 256, 768.0);
      if (noiseMode == 2) {
        std::vector<double> a = referenceAutocorrelation(w, 300, 300, 768.0);
        a[0] = 0;
        v = referenceAutocorrelation(a, 300, 256, 768.0);
      }
      v[0] = 0;
      v.resize(256);
      levelTick(referenceSpectrum(v, 256, gain));
    }
    tails.assign(y.end() - 288, y.end());
  }

  void toneSearch(const std::vector<double>& s) {
    int peak = -90, peakBin = -1;
    for (int k = base + 1; k <= base + 28; ++k) {
      const int d = referenceLevel(s[static_cast<std::size_t>(k)], 512);
      if (d > peak) {
        peak = d;
        peakBin = k;
      }
    }
    if (!toneAuto || peakBin < 0 || peakBin == tone) return;
    if (peakBin == candidate) {
      if (++count == 2) tone = candidate;
    } else {
      candidate = peakBin;
      count = 0;
    }
  }

  void levelTick(const std::vector<double>& s) {
    if (sweepX < 0 || sweepX >= width) {
      if (thresholdAuto && sweepX > 100) {
        threshold = std::clamp(static_cast<int>((1.2 * lowest + highest) * 0.5), -75, -50);
        highest = -90;
        lowest = 0;
      }
      sweepX = 0;
      drawFlag = true;
    }
    raws.erase(raws.begin());
    raws.push_back(referenceLevel(s[static_cast<std::size_t>(tone / 2)], 256));
    std::vector<int> sorted = raws;
    std::sort(sorted.begin(), sorted.end());
    const int level = threshold < sorted[4] ? sorted[7] : sorted[1];
    if (thresholdAuto) {
      highest = std::max(highest, level);
      lowest = std::min(lowest, level);
    }
    if (drawFlag) {
      drawFlag = false;
    } else {
      sweepX += 1;
      drawFlag = true;
    }
    levels.push_back(level);
    thresholds.push_back(threshold);
  }
};

// A keyed tone that wanders in pitch and loudness, in noise, with occasional clicks and
// stretches of silence and full-scale clipping.
std::vector<double> testSignal(int blockIndex, std::mt19937& rng) {
  std::normal_distribution<double> noise(0.0, blockIndex % 7 == 3 ? 0.0 : 600.0);
  const int bin = 20 + (blockIndex / 4) % 16;
  const double amplitude = blockIndex % 11 == 5 ? 60000.0 : 2000.0 + 700.0 * (blockIndex % 9);
  std::vector<double> x(1024);
  for (int i = 0; i < 1024; ++i) {
    const int n = blockIndex * 1024 + i;
    const bool keyed = (n / 700) % 3 != 0;
    double v = keyed ? amplitude * std::sin(2 * M_PI * bin / 512.0 * n) : 0.0;
    if (blockIndex % 13 != 12) v += noise(rng);
    if (i == 500) v += 25000;
    x[static_cast<std::size_t>(i)] = std::clamp(std::round(v), -32768.0, 32767.0);
  }
  return x;
}

TEST(SignalReference, EveryTickMatchesThePlainModel) {
  struct Case {
    const char* noise;
    int noiseMode;
    bool qrm;
    int volume;
    const char* tone;  // 409 Hz puts the spectrum on the low range
    bool toneAuto, thresholdAuto;
  };
  for (const Case& k : {Case{"NoiseOFF", 0, false, 6, "603", true, true},
                        Case{"NoiseON1", 1, true, 9, "603", true, false},
                        Case{"NoiseON2", 2, true, 3, "409", true, true},
                        Case{"NoiseOFF", 0, false, 11, "603", false, true}}) {
    // The chain alone, no controls: its ticks are compared with the plain model's one by one.
    RecordingTickSink sink;
    SignalChain chain({}, nullptr, sink);
    chain.applyNoiseFilterSetting(k.noise);
    chain.applyQrmFilterSetting(k.qrm ? "QRMON" : "QRMOFF");
    chain.applyInputVolumeSetting(std::to_string(k.volume));
    chain.toneLevel().applyToneFrequencySetting(k.tone);
    if (k.toneAuto) chain.toneLevel().toneAutoClicked(true);
    if (k.thresholdAuto) chain.toneLevel().thresholdAutoClicked(true);

    ReferenceReceiver model;
    model.noiseMode = k.noiseMode;
    model.qrm = k.qrm;
    model.gain = inputGainForPosition(k.volume);
    model.tone = binForFrequencyName(k.tone);
    model.candidate = 28;
    model.base = model.tone < 26 ? 8 : 16;
    model.toneAuto = k.toneAuto;
    model.thresholdAuto = k.thresholdAuto;

    std::mt19937 rng(11);
    std::vector<std::int16_t> frames(2 * kBlockFrames);
    for (int b = 0; b < 48; ++b) {
      const auto x = testSignal(b, rng);
      for (int i = 0; i < kBlockFrames; ++i) {
        frames[static_cast<std::size_t>(2 * i)] = 0;
        frames[static_cast<std::size_t>(2 * i + 1)] =
            static_cast<std::int16_t>(x[static_cast<std::size_t>(i)]);
      }
      chain.processBlock(frames.data(), SoundChannel::Right);
      model.block(x);
      ASSERT_EQ(chain.toneLevel().toneBin(), model.tone) << k.noise << " block " << b;
    }
    ASSERT_EQ(sink.levels.size(), model.levels.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < model.levels.size() && mismatches < 5; ++i) {
      if (sink.levels[i] != model.levels[i] || sink.thresholds[i] != model.thresholds[i]) {
        ++mismatches;
        ADD_FAILURE() << k.noise << " tick " << i << ": " << sink.levels[i] << "/"
                      << sink.thresholds[i] << " model " << model.levels[i] << "/"
                      << model.thresholds[i];
      }
    }
    // The run must have exercised what it is about: tone moves and threshold changes.
    if (k.toneAuto) {
      EXPECT_NE(model.tone, binForFrequencyName(k.tone)) << k.noise;
    }
    if (k.thresholdAuto) {
      EXPECT_NE(std::find_if(model.thresholds.begin(), model.thresholds.end(),
                             [](int t) { return t != -45; }),
                model.thresholds.end())
          << k.noise;
    }
  }
}

}  // namespace
}  // namespace sparkwheel

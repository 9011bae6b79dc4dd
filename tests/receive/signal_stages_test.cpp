// The conditioning stages against their worked numbers and against plain reference sums.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "receive/fft.h"
#include "receive/median_filter.h"
#include "receive/qrm_comb.h"
#include "receive/signal_autocorrelation.h"
#include "receive/signal_noise_reduction.h"

namespace sparkwheel {
namespace {

TEST(MedianFilter, RemovesASingleSpikeAndKeepsHistoryAcrossCalls) {
  MedianFilter median;
  median.reset();
  std::vector<double> x(16, 100.0), y(16);
  x[7] = 30000.0;  // impulse
  median.process(x.data(), y.data(), 16);
  // The first outputs reach into the zero history: median(0, 0, 0, 0, 100) ... (0, 0, 100 x3).
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_EQ(y[2], 100.0);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(y[static_cast<std::size_t>(i)], 100.0) << i;

  // The next call starts from the last four samples of this one.
  std::vector<double> x2{-5, -5, -5, -5}, y2(4);
  median.process(x2.data(), y2.data(), 4);
  EXPECT_EQ(y2[0], 100.0);  // 100 100 100 100 -5
  EXPECT_EQ(y2[1], 100.0);  // 100 100 100 -5 -5
  EXPECT_EQ(y2[2], -5.0);
  EXPECT_EQ(y2[3], -5.0);
}

TEST(MedianFilter, MatchesSortedMedianOnEveryOrdering) {
  // All 120 orderings of five distinct values, with ties in a second pass.
  for (const std::array<double, 5> base :
       {std::array<double, 5>{1, 2, 3, 4, 5}, std::array<double, 5>{2, 2, 7, 7, 9}}) {
    std::array<double, 5> v = base;
    std::sort(v.begin(), v.end());
    do {
      MedianFilter median;
      median.reset();
      // Prime the history with the first four, then the fifth gives the full window.
      std::array<double, 4> first{v[0], v[1], v[2], v[3]}, sink{};
      median.process(first.data(), sink.data(), 4);
      double out = 0;
      median.process(&v[4], &out, 1);
      EXPECT_EQ(out, base[2]) << v[0] << v[1] << v[2] << v[3] << v[4];
    } while (std::next_permutation(v.begin(), v.end()));
  }
}

TEST(QrmComb, OffsetsAreWholePeriodsOfTheTone) {
  struct Case {
    int bin;
    std::array<int, 7> offsets;
  };
  for (const Case& c :
       {Case{28, {18, 36, 54, 73, 91, 109, 128}}, Case{8, {64, 128, 192, 256, 320, 384, 448}},
        Case{44, {11, 23, 34, 46, 58, 69, 81}}}) {
    EXPECT_EQ(QrmComb::offsets(c.bin), c.offsets) << c.bin;
  }
}

TEST(QrmComb, AveragesUpToTheLastReachableSampleAndLeavesTheRest) {
  for (const int bin : {28, 8}) {
    const int last = 1023 - QrmComb::offsets(bin)[6];  // 895 and 575
    std::vector<double> y(1024);
    for (int i = 0; i < 1024; ++i) y[static_cast<std::size_t>(i)] = i;
    const std::vector<double> original = y;
    QrmComb().process(y.data(), 1024, bin);
    const auto d = QrmComb::offsets(bin);
    double expected = original[static_cast<std::size_t>(last)];
    for (int o : d) expected += original[static_cast<std::size_t>(last + o)];
    EXPECT_DOUBLE_EQ(y[static_cast<std::size_t>(last)], expected * 0.125) << bin;
    for (int j = last + 1; j < 1024; ++j) {
      ASSERT_EQ(y[static_cast<std::size_t>(j)], original[static_cast<std::size_t>(j)]) << j;
    }
  }
}

TEST(QrmComb, PassesTheToneAndThinsOutOtherPitches) {
  auto rms = [](int bin, double hz) {
    std::vector<double> y(1024);
    for (int i = 0; i < 1024; ++i)
      y[static_cast<std::size_t>(i)] = std::sin(2 * M_PI * hz * i / 11025);
    QrmComb().process(y.data(), 1024, bin);
    double s = 0;
    for (int i = 0; i < 896; ++i)
      s += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
    return std::sqrt(s / 896);
  };
  const double tone = rms(28, 28 * 11025.0 / 512);
  const double off = rms(28, 36 * 11025.0 / 512);
  EXPECT_GT(tone, 0.6);      // a sine's rms is 0.707; the floor of the offsets costs a little
  EXPECT_LT(off, tone / 4);  // 775 Hz against a 603 Hz comb
}

std::vector<double> plainAutocorrelation(const std::vector<double>& in, int lags, double div) {
  const int n = static_cast<int>(in.size());
  std::vector<double> out(static_cast<std::size_t>(lags));
  for (int k = 0; k < lags; ++k) {
    double s = 0;
    for (int i = 0; i <= n - 1 - k; ++i)
      s += in[static_cast<std::size_t>(i)] * in[static_cast<std::size_t>(i + k)];
    out[static_cast<std::size_t>(k)] = s / (n - k) / div;
  }
  return out;
}

std::vector<double> noisyTone(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[static_cast<std::size_t>(i)] = std::round(8000 * std::sin(0.34 * i)) + noise(rng);
  }
  return v;
}

TEST(Autocorrelation, EqualsThePlainSumExactly) {
  struct Case {
    int n, lags;
    double divisor;
  };
  for (const Case& c :
       {Case{600, 512, 300.0}, Case{300, 300, 768.0}, Case{300, 256, 768.0}, Case{7, 7, 1.0}}) {
    const auto in = noisyTone(c.n, static_cast<unsigned>(c.n + c.lags));
    std::vector<double> out(static_cast<std::size_t>(c.lags));
    autocorrelate(in.data(), c.n, c.lags, c.divisor, out.data());
    const auto expected = plainAutocorrelation(in, c.lags, c.divisor);
    for (int k = 0; k < c.lags; ++k) {
      ASSERT_EQ(out[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)])
          << c.n << " lag " << k;
    }
  }
}

TEST(NoiseReducer, EachModeGivesItsWindowWithTheFirstValueZeroed) {
  const auto w = noisyTone(300, 5);
  auto nr1 = plainAutocorrelation(w, 300, 768.0);
  auto a = nr1;
  a[0] = 0;
  auto nr2 = plainAutocorrelation(a, 300, 768.0);
  auto off = w;
  nr1[0] = nr2[0] = off[0] = 0;

  struct Case {
    NoiseMode mode;
    const std::vector<double>* expected;
  };
  for (const Case& c :
       {Case{NoiseMode::Off, &off}, Case{NoiseMode::Nr1, &nr1}, Case{NoiseMode::Nr2, &nr2}}) {
    NoiseReducer reducer;
    std::vector<double> v(256, -1.0);
    reducer.process(c.mode, w.data(), v.data(), 256);
    for (int j = 0; j < 256; ++j) {
      ASSERT_EQ(v[static_cast<std::size_t>(j)], (*c.expected)[static_cast<std::size_t>(j)])
          << static_cast<int>(c.mode) << " at " << j;
    }
  }
}

// The receive aids take NR1 and NR2 over fewer samples at high speeds: the same reduction over
// the window's own samples, and over all 300 exactly the reference's.
TEST(NoiseReducer, AShorterWindowIsTheSameReductionOverItsOwnSamples) {
  const auto whole = noisyTone(300, 9);
  for (const NoiseMode mode : {NoiseMode::Off, NoiseMode::Nr1, NoiseMode::Nr2}) {
    NoiseReducer reducer;
    std::vector<double> reference(256), v(256, -1.0);
    reducer.process(mode, whole.data(), reference.data(), 256);
    reducer.process(mode, whole.data(), 300, v.data(), 256);
    EXPECT_EQ(v, reference) << static_cast<int>(mode);

    for (const int n : {224, 160}) {
      const std::vector<double> w(whole.begin(), whole.begin() + n);
      const int lags = n * 256 / 300;
      std::vector<double> expected = w;
      if (mode != NoiseMode::Off) {
        expected = plainAutocorrelation(w, n, 768.0);
        if (mode == NoiseMode::Nr2) {
          expected[0] = 0;
          expected = plainAutocorrelation(expected, lags, 768.0);
        }
      }
      expected.resize(static_cast<std::size_t>(lags));
      expected[0] = 0;
      std::vector<double> out(static_cast<std::size_t>(lags), -1.0);
      reducer.process(mode, w.data(), n, out.data(), lags);
      EXPECT_EQ(out, expected) << static_cast<int>(mode) << " over " << n;
    }
  }
}

TEST(Fft, TwiddlesAndWindowUseTheReceiversConstants) {
  // An impulse at 1 transforms to the twiddles themselves: X[1] = cos(2 pi / 4) - i sin(...)
  // with pi = 3.1415926, which leaves cos about 2.7e-8 instead of 6e-17.
  Fft fft(4);
  std::array<double, 4> re{0, 1, 0, 0}, im{};
  fft.transform(re.data(), im.data());
  EXPECT_EQ(re[1], std::cos(2 * 3.1415926 / 4));
  EXPECT_EQ(im[1], -std::sin(2 * 3.1415926 / 4));
  EXPECT_GT(re[1], 2e-8);
  EXPECT_EQ(re[0], 1.0);
  EXPECT_EQ(re[2], -1.0);

  Fft big(512);
  EXPECT_DOUBLE_EQ(big.window(0), 0.08);
  EXPECT_EQ(big.window(511), 0.54 - 0.46 * std::cos(6.2831852));
  EXPECT_NE(big.window(511), 0.08);
  EXPECT_DOUBLE_EQ(big.window(255), 0.54 - 0.46 * std::cos(6.2831852 * 255 / 511));
}

TEST(Fft, MagnitudesMatchAWindowedDftScaledByTheGain) {
  for (const int n : {256, 512}) {
    Fft fft(n);
    const auto in = noisyTone(n, static_cast<unsigned>(n));
    for (const double gain : {1.0, 100.0, 0.025}) {
      std::vector<double> out(static_cast<std::size_t>(n));
      fft.magnitudes(in.data(), gain, out.data());
      for (int k = 0; k < n; k += 7) {
        double r = 0, m = 0;
        for (int i = 0; i < n; ++i) {
          const double v = in[static_cast<std::size_t>(i)] * fft.window(i) * gain;
          r += v * std::cos(2 * M_PI * k * i / n);
          m -= v * std::sin(2 * M_PI * k * i / n);
        }
        const double expected = std::hypot(r, m);
        // pi to eight figures moves the result by parts in 1e7 of the largest bin.
        EXPECT_NEAR(out[static_cast<std::size_t>(k)], expected, 1e-5 * gain * 8000 * n)
            << n << " bin " << k;
      }
    }
  }
}

}  // namespace
}  // namespace sparkwheel

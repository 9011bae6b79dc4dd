// Sound cards that refuse 11025 Hz, or have one channel or many: what they deliver reaches
// the capture buffer as 11025 Hz stereo with the tones where they were.
#include "platform/portaudio/capture_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace sparkwheel::platform::portaudio {
namespace {

// Sign changes per second of one channel over frames [from, to) of 11025 Hz stereo.
double crossingsPerSecond(const std::vector<std::int16_t>& stereo, int channel, std::size_t from,
                          std::size_t to) {
  int crossings = 0;
  for (std::size_t f = from + 1; f < to; ++f) {
    if ((stereo[2 * (f - 1) + channel] < 0) != (stereo[2 * f + channel] < 0)) ++crossings;
  }
  return crossings * 11025.0 / static_cast<double>(to - from);
}

TEST(CaptureConverterTest, DeliversElevenKilohertzStereoWithTheTonesInPlace) {
  struct Case {
    double rate;
    int channels;
    bool converts;
  };
  const Case cases[] = {{48000, 1, true}, {44100, 2, true}, {8000, 4, true}, {11025, 2, false}};
  constexpr std::size_t kChunk = 256;
  constexpr double kSeconds = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    CaptureConverter converter;
    ASSERT_TRUE(converter.setUp(c.rate, c.channels, kChunk)) << converter.error();
    EXPECT_EQ(converter.converting(), c.converts);
    // 600 Hz on the first channel, 900 Hz on the second (where there is one), noise beyond.
    const auto total = static_cast<std::size_t>(kSeconds * c.rate);
    std::vector<std::int16_t> device(total * static_cast<std::size_t>(c.channels));
    for (std::size_t n = 0; n < total; ++n) {
      for (int ch = 0; ch < c.channels; ++ch) {
        const double hz = ch == 0 ? 600 : ch == 1 ? 900 : 2000;
        device[n * static_cast<std::size_t>(c.channels) + static_cast<std::size_t>(ch)] =
            static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * hz * n / c.rate));
      }
    }
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < total; at += kChunk) {
      std::size_t frames = 0;
      const auto* p = converter.convert(device.data() + at * static_cast<std::size_t>(c.channels),
                                        std::min(kChunk, total - at), frames);
      out.insert(out.end(), p, p + 2 * frames);
    }
    const std::size_t frames = out.size() / 2;
    EXPECT_LE(frames, static_cast<std::size_t>(kSeconds * 11025) + 1);
    EXPECT_GE(frames, static_cast<std::size_t>(kSeconds * 11025) - 1500);  // the converter's delay
    // A tone at f Hz changes sign 2f times a second.
    EXPECT_NEAR(crossingsPerSecond(out, 0, 5000, 15000), 1200, 15);
    EXPECT_NEAR(crossingsPerSecond(out, 1, 5000, 15000), c.channels == 1 ? 1200 : 1800, 15);
    if (!c.converts) {
      EXPECT_EQ(out, device);
    }
  }
}

TEST(CaptureConverterTest, RefusesAFormatWithoutSound) {
  CaptureConverter converter;
  EXPECT_FALSE(converter.setUp(0, 2, 256));
  EXPECT_FALSE(converter.setUp(48000, 0, 256));
  EXPECT_FALSE(converter.error().empty());
}

}  // namespace
}  // namespace sparkwheel::platform::portaudio

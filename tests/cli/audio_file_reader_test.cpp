// Recordings are outside input: a float file may hold any bit pattern.
#include "platform/sndfile/audio_file_reader.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace sparkwheel::platform::sndfile {
namespace {

TEST(AudioFileReader, FloatSamplesOutsideTheScaleBecomeValidSamples) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("sparkwheel-float-" + std::to_string(::getpid()) + ".wav");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> mono = {0.5f, nan, inf, -inf, 7.0f, -7.0f, -0.5f, 0.0f};
  SF_INFO info{};
  info.samplerate = 11025;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  ASSERT_EQ(sf_writef_float(file, mono.data(), static_cast<sf_count_t>(mono.size())),
            static_cast<sf_count_t>(mono.size()));
  sf_close(file);

  AudioFileReader reader;
  ASSERT_TRUE(reader.open(path.string())) << reader.error();
  std::vector<std::int16_t> frames(2 * mono.size());
  ASSERT_EQ(reader.read(frames.data(), mono.size()), mono.size());
  const std::vector<std::int16_t> expected = {16384, 0, 32767, -32767, 32767, -32767, -16384, 0};
  for (std::size_t i = 0; i < mono.size(); ++i) {
    EXPECT_NEAR(frames[2 * i], expected[i], 1) << i;
    EXPECT_EQ(frames[2 * i + 1], frames[2 * i]) << i;
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace sparkwheel::platform::sndfile

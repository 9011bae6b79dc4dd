// Recordings are outside input: a float file may hold any bit pattern.
#include "platform/sndfile/audio_file_reader.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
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

// Recordings that end before their end, in every format the decoder names. libsndfile reads
// a WAV or an Ogg stream cut short as a complete, shorter one; the reader must not.
class DamagedRecordings : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sparkwheel-damaged-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Ten seconds of a keyed tone with a little noise, so that a coder has something to code.
  std::string write(const std::string& name, int format) {
    const auto path = (dir / name).string();
    SF_INFO info{};
    info.samplerate = 11025;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file) return path;
    std::vector<float> samples(10 * 11025);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const float keyed = (i / 2000) % 2 ? 0.3f : 0.0f;
      samples[i] = keyed * std::sin(0.34f * static_cast<float>(i)) +
                   0.01f * static_cast<float>((i * 7919) % 100) / 100.0f;
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
  }

  static std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void replace(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }

  struct Read {
    std::uint64_t frames = 0;
    std::string error;
  };
  static Read readAll(const std::string& path) {
    AudioFileReader reader;
    if (!reader.open(path)) return {0, "open: " + reader.error()};
    std::vector<std::int16_t> block(2 * 1000);
    Read r;
    while (const std::size_t got = reader.read(block.data(), 1000)) {
      r.frames += got;
      if (got < 1000) break;
    }
    EXPECT_EQ(reader.read(block.data(), 1000), 0u) << "a reader reads nothing past its end";
    EXPECT_EQ(r.frames, reader.framesRead());
    r.error = reader.error();
    return r;
  }

  std::filesystem::path dir;
};

TEST_F(DamagedRecordings, AFileCutShortOrDamagedReadsUpToTheDamageAndSaysSo) {
  enum class Damage { None, CutInHalf, CutAtAnOggPage, Overwritten };
  struct Case {
    const char* name;
    int format;
    Damage damage;
  };
  const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16, flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
            ogg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  const Case cases[] = {
      {"whole.wav", wav, Damage::None},
      {"whole.flac", flac, Damage::None},
      {"whole.ogg", ogg, Damage::None},
      {"half.wav", wav, Damage::CutInHalf},
      {"half.flac", flac, Damage::CutInHalf},
      {"half.ogg", ogg, Damage::CutInHalf},
      // Whole pages, the last of them not marked as the end of the stream.
      {"pages.ogg", ogg, Damage::CutAtAnOggPage},
      // Bytes of sound in a WAV are any samples; the coded formats check what they hold.
      {"damaged.flac", flac, Damage::Overwritten},
      {"damaged.ogg", ogg, Damage::Overwritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, c.format);
    std::string content = bytes(path);
    ASSERT_GT(content.size(), 4000u);
    switch (c.damage) {
      case Damage::None:
        break;
      case Damage::CutInHalf:
        content.resize(content.size() / 2);
        break;
      case Damage::CutAtAnOggPage: {
        const auto page = content.rfind("OggS", content.size() / 2);
        ASSERT_NE(page, std::string::npos);
        ASSERT_GT(page, 0u);
        content.resize(page);
        break;
      }
      case Damage::Overwritten:
        for (std::size_t i = content.size() / 2; i < content.size() / 2 + 1500; ++i)
          content[i] = static_cast<char>(i * 131);
        break;
    }
    replace(path, content);
    const Read r = readAll(path);
    if (c.damage == Damage::None) {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.frames, 10u * 11025);
    } else {
      EXPECT_NE(r.error, "");
      EXPECT_GT(r.frames, 11025u) << "the sound before the damage is read";
      EXPECT_LT(r.frames, 10u * 11025);
    }
  }
}

// A header that counts sound that was never written, or none at all, and the mark of a
// writer that did not know the length, which reads to the end of the file.
TEST_F(DamagedRecordings, AWavHeaderIsCheckedAgainstTheBytesThatFollowIt) {
  const std::string path = write("counted.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::string whole = bytes(path);
  const auto data = whole.find("data");
  ASSERT_NE(data, std::string::npos);
  const auto withCount = [&](std::uint32_t count) {
    std::string content = whole;
    for (int i = 0; i < 4; ++i) content[data + 4 + i] = static_cast<char>(count >> (8 * i));
    return content;
  };
  struct Case {
    const char* name;
    std::string content;
    bool problem;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {"one byte more than there is", withCount(2 * 10 * 11025 + 1), true, 10 * 11025},
      // A writer that stopped before it wrote the count: libsndfile reads nothing behind it.
      {"no count", withCount(0), true, 0},
      {"unknown length", withCount(0xFFFFFFFFu), false, 10 * 11025},
      {"as written", whole, false, 10 * 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace(path, c.content);
    const Read r = readAll(path);
    EXPECT_EQ(r.error.empty(), !c.problem) << r.error;
    EXPECT_EQ(r.frames, c.frames);
  }
}

}  // namespace
}  // namespace sparkwheel::platform::sndfile

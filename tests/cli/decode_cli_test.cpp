// sparkwheel-decode and sparkwheel-sample as the operator runs them: the real executables on
// recordings made here, checked by what they print and the status they end with.
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/cw_synth.h"
#include "common/keyed_tone.h"
#include "common/text_distance.h"
#include "platform/code_page.h"
#include "receive/morse_table.h"
#include "settings/settings_document.h"

extern char** environ;

namespace sparkwheel::cli {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program without a shell, its output captured in files of `dir` (or its standard
// output sent to `stdoutTo`).
RunResult run(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
              const fs::path& stdoutTo = {}) {
  const auto outPath = stdoutTo.empty() ? dir / "stdout.txt" : stdoutTo;
  const auto errPath = dir / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutTo.empty()) result.out = slurp(outPath);
  result.err = slurp(errPath);
  return result;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Writes samples (interleaved, `channels` wide, -1..1) in a format libsndfile knows.
void writeAudio(const fs::path& path, const std::vector<float>& frames, int rate, int channels,
                int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
  sf_close(file);
}

class DecodeCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sparkwheel-decode-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A clean recording of text at wpm, mono at `rate`.
  std::vector<float> clean(const std::string& text, double wpm, int rate = 11025,
                           double toneHz = 603) {
    Sending s;
    s.text = text;
    s.wpm = wpm;
    s.toneHz = toneHz;
    SeededRandom random(7);
    ToneShape shape;
    shape.toneHz = toneHz;
    shape.amplitude = s.amplitude;
    shape.sampleRate = rate;
    return renderKeyedTone(keyText(tables, s, 500, random), shape, 300);
  }

  fs::path wav(const std::string& name, const std::vector<float>& mono, int rate = 11025) {
    const auto path = dir / name;
    EXPECT_EQ(writeWav(path, mono, rate, 1), "");
    return path;
  }

  RunResult decode(const std::vector<std::string>& args, const fs::path& stdoutTo = {}) {
    return run(dir, SPARKWHEEL_DECODE_CLI, args, stdoutTo);
  }

  MorseTables tables;
  fs::path dir;
};

TEST_F(DecodeCliTest, CleanRecordingsAtSeveralSpeedsDecodeExactly) {
  const std::string text = "CQ CQ DE JA1ABC JA1ABC K";
  struct Case {
    double wpm;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {15, {}},
      {20, {}},
      {25, {}},
      // Faster than the starting thresholds allow before the first estimate: told the speed
      // (150 and 175 characters a minute), it reads from the first character.
      {30, {"--speed", "25"}},
      {35, {"--speed", "30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wpm);
    auto args = c.options;
    args.push_back(wav("clean.wav", clean(text, c.wpm)).string());
    const RunResult r = decode(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text + "\n");
  }
}

TEST_F(DecodeCliTest, AnyRateFormatAndChannelCountDecodesTheSame) {
  const std::string text = "UR 599 TU";
  struct Case {
    std::string name;
    int rate, channels, format;
  };
  const Case cases[] = {
      {"a.flac", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"b.ogg", 8000, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"c.wav", 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mono = clean(text, 22, c.rate);
    std::vector<float> frames;
    for (float s : mono) frames.insert(frames.end(), static_cast<std::size_t>(c.channels), s);
    writeAudio(dir / c.name, frames, c.rate, c.channels, c.format);
    const RunResult r = decode({(dir / c.name).string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text + "\n");
  }
}

TEST_F(DecodeCliTest, TheChosenChannelIsDecodedFromOptionOrSettingsFile) {
  const auto left = clean("TEST DE LEFT", 22), right = clean("RIGHT SIDE", 22);
  std::vector<float> frames;
  for (std::size_t n = 0; n < std::max(left.size(), right.size()); ++n) {
    frames.push_back(n < left.size() ? left[n] : 0.0f);
    frames.push_back(n < right.size() ? right[n] : 0.0f);
  }
  const auto path = (dir / "stereo.wav").string();
  writeAudio(path, frames, 11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  platform::AsciiCodePage codePage;
  CSparkwheelDoc doc(codePage);
  doc.SetSlot(51, u"LeftTone");
  doc.SetSlot(40, u"NoiseOFF");
  const auto settings = (dir / "left.spwl").string();
  ASSERT_TRUE(doc.save(settings).ok);

  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{path}, "RIGHT SIDE"},
      {{"--channel", "left", path}, "TEST DE LEFT"},
      {{"--settings", settings, path}, "TEST DE LEFT"},
      {{"--settings", settings, "--channel", "right", path}, "RIGHT SIDE"},
  };
  for (const Case& c : cases) {
    const RunResult r = decode(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.text + "\n") << c.args.size();
  }
}

TEST_F(DecodeCliTest, AFileThatCannotBeDecodedFailsAndTheNextStillDecodes) {
  const auto good = wav("good.wav", clean("73 ES GB", 22));
  std::ofstream(dir / "notes.wav") << "this is no recording\n";
  const RunResult r = decode({(dir / "missing.wav").string(), (dir / "notes.wav").string(), good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("notes.wav"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "73 ES GB\n");
}

// libsndfile reads an Ogg stream that lost its end as far as it goes and says nothing: the
// text up to the cut is still printed, but the run must fail and say why. Played live, the
// stream's unknown length must not end the run before it starts.
TEST_F(DecodeCliTest, ARecordingCutShortPrintsItsTextAndFails) {
  const auto ogg = dir / "cut.ogg";
  writeAudio(ogg, clean("CQ DE JA1ABC K", 25), 11025, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  // Inside the last page: the pages before it (a few seconds each) are whole.
  std::string bytes = slurp(ogg);
  const auto lastPage = bytes.rfind("OggS");
  ASSERT_NE(lastPage, std::string::npos);
  bytes.resize(lastPage + (bytes.size() - lastPage) / 2);
  std::ofstream(ogg, std::ios::binary | std::ios::trunc) << bytes;
  const auto good = wav("good.wav", clean("73 ES GB", 22));

  // Live, in real time: the next file adds nothing there but seconds.
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "from the file");
    const RunResult r = decode(live ? std::vector<std::string>{"--realtime", ogg.string()}
                                    : std::vector<std::string>{ogg.string(), good});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.ogg: read error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
    const auto decoded = lines(r.out);
    ASSERT_EQ(decoded.size(), live ? 1u : 2u) << r.out;
    EXPECT_TRUE(decoded[0].starts_with("CQ DE J")) << decoded[0];
    EXPECT_NE(decoded[0], "CQ DE JA1ABC K");
    if (!live) {
      EXPECT_EQ(decoded[1], "73 ES GB");
    }
  }
}

// Text that cannot be written is lost: the run must not end as if it had been delivered.
TEST_F(DecodeCliTest, TextThatCannotBeWrittenFailsTheRun) {
  const auto text = wav("text.wav", clean("CQ DE JA1ABC", 22));
  // Nothing but the line's end is written for a recording without a signal.
  const auto quiet = wav("quiet.wav", std::vector<float>(11025, 0.0f));
  const std::vector<std::vector<std::string>> cases{
      {text, quiet},
      {quiet},
      {"--realtime", text},
      {"--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const RunResult r = decode(args, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sparkwheel-decode: cannot write the decoded text: "), std::string::npos)
        << r.err;
  }
}

TEST_F(DecodeCliTest, BadOptionsGiveTheUsageAndStatusTwo) {
  const auto good = wav("good.wav", clean("E", 20)).string();
  const std::vector<std::vector<std::string>> cases{
      {},
      {"--tone", "600", good},
      {"--tone", good},
      {"--threshold", "5", good},
      {"--noise", "nr3", good},
      {"--gain", "12", good},
      {"--speed", "32", good},
      {"--channel", "both", good},
      {"--frobnicate", good},
      {"--settings", (dir / "none.spwl").string(), good},
  };
  for (const auto& args : cases) {
    const RunResult r = decode(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  const RunResult help = decode({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: sparkwheel-decode"), std::string::npos);
}

TEST_F(DecodeCliTest, RealtimeDecodesThroughTheCaptureThreadAndStatsReportTheRun) {
  const std::string text = "QRZ DE JH2XYZ";
  const auto path = wav("live.wav", clean(text, 25));
  const RunResult r = decode({"--realtime", "--stats", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text + "\n");
  EXPECT_NE(r.err.find("real-time factor"), std::string::npos) << r.err;

  const RunResult missing = decode({"--realtime", (dir / "missing.wav").string(), path});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, text + "\n");
}

TEST_F(DecodeCliTest, TheSampleContactIsReproducibleAndDecodesOutOfTheBox) {
  const auto first = dir / "new" / "folder" / "contact.wav";
  const auto again = dir / "again.wav", other = dir / "other.wav";
  ASSERT_EQ(run(dir, SPARKWHEEL_SAMPLE_CLI, {first.string()}).status, 0);
  ASSERT_EQ(run(dir, SPARKWHEEL_SAMPLE_CLI, {again.string(), "--seed", "1"}).status, 0);
  ASSERT_EQ(run(dir, SPARKWHEEL_SAMPLE_CLI, {other.string(), "--seed", "2"}).status, 0);
  EXPECT_EQ(slurp(first), slurp(again));
  EXPECT_NE(slurp(first), slurp(other));

  std::string sent;
  for (const std::string turn : {"CQ CQ DE JA1ABC JA1ABC K", "JA1ABC DE JH2XYZ JH2XYZ K",
                                 "JH2XYZ DE JA1ABC GM UR 599 599 NAME TARO K",
                                 "JA1ABC DE JH2XYZ R UR 579 NAME KEN TU 73 K", "TU 73 SK"})
    sent += (sent.empty() ? "" : " ") + turn;
  const RunResult r = decode({first.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto decoded = lines(r.out);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_LE(editDistance(decoded[0], sent), sent.size() / 20) << decoded[0];
  EXPECT_NE(decoded[0].find("CQ CQ DE JA1ABC"), std::string::npos) << decoded[0];
  EXPECT_NE(decoded[0].find("TU 73 SK"), std::string::npos) << decoded[0];
}

}  // namespace
}  // namespace sparkwheel::cli

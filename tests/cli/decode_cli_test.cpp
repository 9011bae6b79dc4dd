// sparkwheel-decode and sparkwheel-sample as the operator runs them: the real executables on
// recordings made here, checked by what they print and the status they end with.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "common/keyed_tone.h"
#include "common/text_distance.h"
#include "platform/code_page.h"
#include "receive/morse_table.h"
#include "receive/speed_scale.h"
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

// How a program is started: its standard streams and what its environment adds.
struct Launch {
  fs::path stdinFrom = "/dev/null";
  fs::path stdoutTo{};  // default: stdout.txt in the test's folder
  int stderrFd = -1;    // default: stderr.txt in the test's folder
  std::vector<std::pair<std::string, std::string>> env{};
};

// A program running without a shell, its output going to files of `dir`.
class Child {
 public:
  Child(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
        const Launch& launch = {})
      : outPath_(launch.stdoutTo.empty() ? dir / "stdout.txt" : launch.stdoutTo),
        errPath_(dir / "stderr.txt") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, launch.stdinFrom.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (launch.stderrFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, launch.stderrFd, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry = *e;
      const bool replaced = std::any_of(launch.env.begin(), launch.env.end(), [&](const auto& kv) {
        return entry.starts_with(kv.first + "=");
      });
      if (!replaced) envText.emplace_back(entry);
    }
    for (const auto& [key, value] : launch.env) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
  }

  // Waits (within a generous bound) until what the program wrote on stdout satisfies `done`.
  bool waitForOutput(const std::function<bool(const std::string&)>& done) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until) {
      if (done(slurp(outPath_))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }
  // Waits for the end; its status (128 + the signal for a program killed by one).
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  RunResult result(bool readStdout = true) {
    RunResult r;
    r.status = wait();
    if (readStdout) r.out = slurp(outPath_);
    r.err = slurp(errPath_);
    return r;
  }

 private:
  fs::path outPath_, errPath_;
  pid_t pid_ = 0;
};

RunResult run(const fs::path& dir, const std::string& program, const std::vector<std::string>& args,
              const Launch& launch = {}) {
  return Child(dir, program, args, launch).result(launch.stdoutTo.empty());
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

// A WAV file's bytes as arecord streams them: the RIFF and data sizes of a stream whose
// length nobody knows yet (the largest there are).
std::string asStream(std::string wav) {
  const auto setSize = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) wav[at + static_cast<std::size_t>(i)] = i == 3 ? '\x7f' : '\xff';
  };
  setSize(4);
  const auto data = wav.find("data");
  if (data != std::string::npos) setSize(data + 4);
  return wav;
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

  RunResult decode(const std::vector<std::string>& args, const Launch& launch = {}) {
    return run(dir, SPARKWHEEL_DECODE_CLI, args, launch);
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
      {30, {"--wpm", "30"}},
      {35, {"--wpm", "35"}},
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

// Many rigs' sound cards carry the receiver on one channel only: of a recording, the channel
// with the signal is decoded unless one is asked for, and --stats says which and why. A
// recording in which nothing is read says so, with what the chain measured.
TEST_F(DecodeCliTest, TheChannelThatCarriesTheSignalIsDecoded) {
  const std::string text = "CQ DE JA1ABC K";
  const auto mono = clean(text, 22);
  // Band noise on the quiet side: it has power in the tone range but no keying.
  SeededRandom random(11);
  const auto stereo = [&](bool signalLeft) {
    std::vector<float> frames;
    for (float v : mono) {
      const auto noise = static_cast<float>(0.01 * (random.uniform() - 0.5));
      frames.push_back(signalLeft ? v : noise);
      frames.push_back(signalLeft ? noise : v);
    }
    return frames;
  };
  const auto left = (dir / "left.wav").string(), right = (dir / "right.wav").string();
  writeAudio(left, stereo(true), 11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeAudio(right, stereo(false), 11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // A steady carrier, louder than the CW, on the right: the most power in the tone range but
  // no keying, so the CW on the left is what is decoded.
  std::vector<float> carried;
  for (std::size_t n = 0; n < mono.size(); ++n) {
    carried.push_back(mono[n]);
    carried.push_back(static_cast<float>(0.9 * std::sin(2 * M_PI * 850 * n / 11025.0)));
  }
  const auto carrier = (dir / "carrier.wav").string();
  writeAudio(carrier, carried, 11025, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  struct Case {
    std::vector<std::string> args;
    std::string text, said;
  };
  const Case cases[] = {
      {{left}, text, "channel left (the signal is "},
      {{right}, text, "channel right (the signal is "},
      {{"--realtime", left}, text, "channel left (the signal is "},
      {{carrier}, text, "channel left (the signal is "},
      {{"--channel", "right", left}, "", "channel right (as asked)"},
      // A stream is read once: its channel is chosen from its first seconds.
      {{"-"}, text, "stronger there than on the right, in the first "},
  };
  const fs::path leftStream = dir / "left.stream";
  std::ofstream(leftStream, std::ios::binary) << asStream(slurp(left));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto args = c.args;
    args.insert(args.begin(), "--stats");
    const RunResult r = decode(args, {.stdinFrom = leftStream});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.text + "\n");
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", level "), std::string::npos) << r.err;
    const bool empty = c.text.empty();
    EXPECT_EQ(r.err.find(": no CW found; level -") != std::string::npos, empty) << r.err;
    if (empty) {
      EXPECT_NE(r.err.find(" dBFS, threshold -"), std::string::npos) << r.err;
    }
  }
}

// Like grep -H: with several recordings each line starts with its recording's name, unless
// -h; -H labels a single one too. Standard input is "-".
TEST_F(DecodeCliTest, LinesOfSeveralRecordingsAreLabelledWithTheirNames) {
  const auto a = wav("a.wav", clean("CQ DE A", 22)).string();
  const auto b = wav("b.wav", clean("QRZ DE B", 22)).string();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{a, b}, a + ": CQ DE A\n" + b + ": QRZ DE B\n"},
      {{"-h", a, b}, "CQ DE A\nQRZ DE B\n"},
      {{a}, "CQ DE A\n"},
      {{"-H", a}, a + ": CQ DE A\n"},
      {{"-", b}, "(standard input): CQ DE A\n" + b + ": QRZ DE B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = decode(c.args, {.stdinFrom = a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// arecord ... | sparkwheel-decode -: the stream's header counts a length nobody knew yet
// (arecord writes the largest it can), and the stream ends where the writer stopped. That end
// is no error; the text up to it is printed.
TEST_F(DecodeCliTest, AStreamOnStandardInputDecodesToItsEnd) {
  const std::string text = "CQ DE JA1ABC K";
  std::ofstream(dir / "arecord.wav", std::ios::binary)
      << asStream(slurp(wav("stream.wav", clean(text, 22))));
  // Through a real pipe, as from arecord.
  const std::string line =
      "cat '" + (dir / "arecord.wav").string() + "' | '" + SPARKWHEEL_DECODE_CLI + "' -";
  const RunResult r = run(dir, "/bin/sh", {"-c", line});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text + "\n");
  EXPECT_EQ(r.err, "");
  // What is no recording at all is still said, and named for what it is.
  std::ofstream(dir / "notes.txt") << "this is no recording\n";
  const RunResult notes = decode({"-"}, {.stdinFrom = dir / "notes.txt"});
  EXPECT_EQ(notes.status, 1);
  EXPECT_EQ(notes.err.rfind("sparkwheel-decode: cannot decode standard input: ", 0), 0u)
      << notes.err;
  // From a file the same header is a recording cut short.
  const RunResult file = decode({(dir / "arecord.wav").string()});
  EXPECT_EQ(file.status, 1);
  EXPECT_NE(file.err.find("cut short"), std::string::npos) << file.err;
}

TEST_F(DecodeCliTest, AFileThatCannotBeDecodedFailsAndTheNextStillDecodes) {
  const auto good = wav("good.wav", clean("73 ES GB", 22));
  std::ofstream(dir / "notes.wav") << "this is no recording\n";
  const RunResult r = decode({(dir / "missing.wav").string(), (dir / "notes.wav").string(), good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("notes.wav: not a recording (WAV, FLAC or OGG sound is read)"),
            std::string::npos)
      << r.err;
  // With several recordings each line says whose it is; the unreadable ones have none.
  EXPECT_EQ(r.out, good.string() + ": 73 ES GB\n");

  // Each is named for what it is, not in libsndfile's one word for them all.
  std::ofstream(dir / "empty.wav").close();
  fs::create_directory(dir / "folder.wav");
  const struct {
    std::string path, says;
  } cases[] = {
      {"empty.wav", "the file is empty"},
      {"folder.wav", "it is a folder, not a recording"},
      {"missing.wav", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.path).string();
    const RunResult one = decode({path});
    EXPECT_EQ(one.status, 1) << path;
    EXPECT_EQ(one.err, "sparkwheel-decode: cannot decode " + path + ": " + c.says + "\n");
  }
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
                                    : std::vector<std::string>{"-h", ogg.string(), good});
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
    const RunResult r = decode(args, {.stdoutTo = "/dev/full"});
    EXPECT_EQ(r.status, 1);
    const std::string said = args[0] == "--help"
                                 ? "sparkwheel-decode: cannot write "
                                 : "sparkwheel-decode: cannot write the decoded text: ";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  }
}

// A usage error names what was wrong on its first line.
TEST_F(DecodeCliTest, BadOptionsSayWhatWasWrongWithStatusTwo) {
  const auto good = wav("good.wav", clean("E", 20)).string();
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{}, "no recording given"},
      {{"--tone", "5000", good}, "--tone 5000: the tones go from 172 to 948 Hz"},
      {{"--tone", "150", good}, "--tone 150"},
      {{"--tone", "low", good}, "--tone takes auto or a frequency in Hz, not \"low\""},
      {{"--tone"}, "--tone needs"},
      {{"--threshold", "5", good}, "--threshold"},
      {{"--noise", "nr3", good}, "--noise takes off, nr1 or nr2, not \"nr3\""},
      {{"--gain", "12", good}, "--gain"},
      {{"--speed", "32", good}, "--speed"},
      {{"--wpm", "4", good}, "--wpm takes whole words per minute from 5 to 36, not \"4\""},
      {{"--wpm", "37", good}, "--wpm"},
      {{"--wpm", "20.5", good}, "--wpm"},
      {{"--channel", "both", good}, "--channel takes left or right"},
      {{"--frobnicate", good}, "unknown option --frobnicate"},
      {{"--settings", (dir / "none.spwl").string(), good}, "cannot take settings from"},
      {{"--device"}, "--device needs"},
      {{"--device", "0", good}, "a sound device and recordings cannot be decoded together"},
      {{"--device", "0", "--realtime"}, "--realtime is for recordings"},
      {{"--list-devices", good}, "--list-devices takes no recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const RunResult r = decode(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    const auto said = lines(r.err);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0].rfind("sparkwheel-decode: " + c.said, 0), 0u) << r.err;
  }
  const RunResult help = decode({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: sparkwheel-decode"), std::string::npos);
  EXPECT_NE(help.out.find("--list-devices"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  const RunResult version = decode({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(lines(version.out).size(), 1u);
  EXPECT_TRUE(version.out.starts_with("sparkwheel-decode ")) << version.out;
}

// The operator names a tone in Hz, not by the table's names: the nearest bin is used, and
// stderr says which. The table's names are still taken as they are.
TEST_F(DecodeCliTest, AToneInHzListensOnTheNearestBin) {
  const std::string text = "TEST DE JA1ABC";
  const auto path = wav("tone.wav", clean(text, 22, 11025, 710)).string();
  struct Case {
    std::string tone;
    std::string note;  // "" when none is due
  };
  const Case cases[] = {
      {"700", "tone 700 Hz: using 711 Hz"},
      {"711", ""},
      {"712.5", "tone 712.5 Hz: using 711 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone);
    const RunResult r = decode({"--aids", "off", "--tone", c.tone, "--stats", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text + "\n");
    EXPECT_EQ(r.err.find("sparkwheel-decode: tone ") != std::string::npos, !c.note.empty())
        << r.err;
    if (!c.note.empty()) {
      EXPECT_NE(r.err.find("sparkwheel-decode: " + c.note + "\n"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(", tone 711 Hz\n"), std::string::npos) << r.err;
  }
}

TEST_F(DecodeCliTest, WordsPerMinuteAreFiveCharactersAMinute) {
  struct Case {
    int wpm;
    std::optional<int> charsPerMinute;
  };
  const Case cases[] = {{20, 100}, {5, 25}, {36, 180}, {4, std::nullopt}, {37, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wpm);
    const auto step = stepForWpm(c.wpm);
    ASSERT_EQ(step.has_value(), c.charsPerMinute.has_value());
    if (step) {
      EXPECT_EQ(SpeedScale::charsPerMinute(*step), *c.charsPerMinute);
    }
  }
}

TEST_F(DecodeCliTest, RealtimeDecodesThroughTheCaptureThreadAndStatsReportTheRun) {
  const std::string text = "QRZ DE JH2XYZ";
  const auto path = wav("live.wav", clean(text, 25));
  const RunResult r = decode({"--realtime", "--stats", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, text + "\n");
  EXPECT_NE(r.err.find("real-time factor"), std::string::npos) << r.err;

  const RunResult missing = decode({"--realtime", "-h", (dir / "missing.wav").string(), path});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, text + "\n");
}

// Ctrl-C or SIGTERM ends a run cleanly: what was decoded is finished and written. A stream
// on standard input (arecord's, which only ends that way) ends well; a file played before its
// end says by its status that it was stopped.
TEST_F(DecodeCliTest, AStopSignalEndsTheRunWithItsTextWritten) {
  const std::string text = "CQ DE JA1ABC K";
  auto mono = clean(text, 22);
  // Long after the text: the signal comes while the recording still plays.
  mono.resize(mono.size() + 11025 * 60, 0.0f);
  const auto path = wav("long.wav", mono);

  const fs::path fifo = dir / "stream";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);  // the writer below outlives its reader
  std::atomic<bool> writing{true};
  // arecord: a header of unknown length, then sound for as long as it runs.
  std::thread writer([&] {
    // Not a blocking open: a reader that never comes must not hang the test.
    int fd = -1;
    while (writing && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::string sound = asStream(slurp(path));
    if (write(fd, sound.data(), sound.size()) < 0) {
      close(fd);
      return;
    }
    const std::vector<char> quiet(4096, 0);
    while (writing && write(fd, quiet.data(), quiet.size()) > 0) {
    }
    close(fd);
  });
  struct Case {
    std::vector<std::string> args;
    Launch launch;
    int signal, status;
  };
  const Case cases[] = {
      {{"-"}, {.stdinFrom = fifo}, SIGINT, 0},
      {{"--realtime", path}, {}, SIGTERM, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Child child(dir, SPARKWHEEL_DECODE_CLI, c.args, c.launch);
    EXPECT_TRUE(child.waitForOutput([&](const std::string& out) { return out == text; }));
    child.signal(c.signal);
    const RunResult r = child.result();
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, text + "\n");
  }
  writing = false;
  writer.join();
}

// Everything the terminal got on a pty's master once the program is done with it.
std::string drain(int master) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO: the program's side is closed
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string withoutAll(std::string text, const std::string& piece) {
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece))
    text.erase(at, piece.size());
  return text;
}

// A long recording shows how far it is on stderr, but only where stderr is a terminal: a bar
// of its own when the text goes elsewhere, a figure behind the text when both share the
// terminal. Never anything on a pipe or in a file.
TEST_F(DecodeCliTest, ProgressIsShownOnATerminalOnly) {
  const std::string text = "CQ DE JA1ABC K";
  auto mono = clean(text, 22);
  mono.resize(mono.size() + 11025 * 25, 0.0f);
  const auto path = wav("long.wav", mono).string();

  const RunResult piped = decode({path});
  EXPECT_EQ(piped.out, text + "\n");
  EXPECT_EQ(piped.err, "");

  // A stream's length is a guess: none of it is shown as a share.
  std::ofstream(dir / "stream.wav", std::ios::binary) << asStream(slurp(path));
  enum class Where { TextInAFile, TextOnTheTerminalToo, StandardInput };
  for (const Where where :
       {Where::TextInAFile, Where::TextOnTheTerminalToo, Where::StandardInput}) {
    SCOPED_TRACE(static_cast<int>(where));
    const bool shared = where == Where::TextOnTheTerminalToo;
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    Launch launch{.stderrFd = slave};
    if (shared) launch.stdoutTo = ttyname(slave);
    std::vector<std::string> args{path};
    if (where == Where::StandardInput) {
      launch.stdinFrom = dir / "stream.wav";
      args = {"-"};
    }
    Child child(dir, SPARKWHEEL_DECODE_CLI, args, launch);
    close(slave);
    const int status = child.wait();
    const std::string terminal = drain(master);
    close(master);
    EXPECT_EQ(status, 0) << terminal;
    if (where == Where::StandardInput) {
      EXPECT_EQ(slurp(dir / "stdout.txt"), text + "\n");
      EXPECT_EQ(terminal, "");
      continue;
    }
    if (!shared) {
      EXPECT_EQ(slurp(dir / "stdout.txt"), text + "\n");
      EXPECT_NE(terminal.find("%"), std::string::npos) << terminal;
      EXPECT_TRUE(terminal.starts_with("\r[")) << terminal;
      EXPECT_TRUE(terminal.ends_with("\r\033[K")) << terminal;
      continue;
    }
    // The figures, each behind the text with the cursor put back, and their erasing.
    std::string figures = terminal;
    std::string seen;
    for (auto at = figures.find("\0337"); at != std::string::npos; at = figures.find("\0337")) {
      const auto end = figures.find("\0338", at);
      ASSERT_NE(end, std::string::npos) << terminal;
      seen += figures.substr(at + 2, end - at - 2);
      figures.erase(at, end + 2 - at);
    }
    EXPECT_NE(seen.find("%"), std::string::npos) << terminal;
    EXPECT_EQ(withoutAll(figures, "\033[K"), text + "\r\n") << terminal;
  }
}

// Sound cards for real: ALSA's file plug-in makes one out of a raw recording (declared in an
// .asoundrc under a HOME of the test's own), and PortAudio lists and opens it like any card.
class DecodeDeviceTest : public DecodeCliTest {
 protected:
  void SetUp() override {
    DecodeCliTest::SetUp();
    auto mono = clean(kText, 22);
    // Quiet after the text, as on the air, so its last character ends while the card plays.
    mono.resize(mono.size() + 11025 * 5 / 2, 0.0f);
    std::vector<std::int16_t> frames;
    for (float v : mono) {
      frames.push_back(0);
      frames.push_back(static_cast<std::int16_t>(v * 32767));
    }
    std::ofstream(dir / "cw.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()),
               static_cast<std::streamsize>(frames.size() * sizeof(frames[0])));
    std::ofstream(dir / ".asoundrc")
        << "pcm.sparkwheel_test {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
        << "  infile \"" << (dir / "cw.raw").string() << "\"\n  format \"raw\"\n}\n";
    launch.env.emplace_back("HOME", dir.string());
    // The system's configuration without its drop-in folder (the PulseAudio and JACK plug-ins,
    // whichever this machine has): the cards come from ~/.asoundrc alone.
    if (std::ifstream system("/usr/share/alsa/alsa.conf"); system) {
      std::ofstream config(dir / "alsa.conf");
      for (std::string line; std::getline(system, line);) {
        if (line.find("/conf.d\"") == std::string::npos &&
            line.find("/etc/asound.conf") == std::string::npos)
          config << line << "\n";
      }
      launch.env.emplace_back("ALSA_CONFIG_PATH", (dir / "alsa.conf").string());
    }
  }

  static constexpr const char* kText = "CQ DE JA1ABC K";
  Launch launch;
};

TEST_F(DecodeDeviceTest, TheCardsAreListedAndOneDecodesLiveUntilAStopSignal) {
  const RunResult list = decode({"--list-devices"}, launch);
  ASSERT_EQ(list.status, 0) << list.err;
  const auto entries = lines(list.out);
  ASSERT_GE(entries.size(), 2u) << list.out;
  EXPECT_EQ(entries[0], "0  Default input device");
  const auto card = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
    return e.ends_with("  sparkwheel_test");
  });
  ASSERT_NE(card, entries.end()) << list.out;
  const std::string index = card->substr(0, card->find(' '));

  struct Case {
    std::string device;
    int signal;
  };
  const Case cases[] = {{"sparkwheel_test", SIGINT}, {index, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Child child(dir, SPARKWHEEL_DECODE_CLI, {"--stats", "--device", c.device}, launch);
    // Streamed as it is decoded: the text is there while the program still runs.
    EXPECT_TRUE(child.waitForOutput([](const std::string& out) { return out == kText; }));
    child.signal(c.signal);
    const RunResult r = child.result();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kText) + "\n");
    EXPECT_NE(r.err.find("capturing from sparkwheel_test, right channel"), std::string::npos)
        << r.err;
  }
}

TEST_F(DecodeDeviceTest, ADeviceThatIsNotThereIsARuntimeFailure) {
  for (const std::string device : {"no such card", "99"}) {
    SCOPED_TRACE(device);
    const RunResult r = decode({"--device", device}, launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("sparkwheel-decode: there is no sound device "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--list-devices"), std::string::npos) << r.err;
  }
}

TEST_F(DecodeCliTest, TheSampleContactIsReproducibleAndDecodesOutOfTheBox) {
  const auto first = dir / "contact.wav";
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

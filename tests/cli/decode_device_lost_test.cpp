// sparkwheel-decode's live run when the sound card goes away: the capture ends by itself, the
// text decoded up to then is all written, and the program is told which device stopped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "live_device.h"
#include "platform/memory/memory_audio_capture.h"
#include "receive/morse_table.h"

extern char** environ;

namespace sparkwheel::decode {
namespace {

using namespace std::chrono_literals;
using platform::memory::MemoryAudioCapture;
using namespace sparkwheel::cli;

constexpr const char* kText = "CQ DE JA1ABC K";
constexpr auto kGuard = 60s;  // only against a hang

// Clean CW of kText at 11025 Hz on the right channel, quiet after it.
struct Cw {
  std::vector<std::int16_t> frames;
  double lastEdgeS = 0;  // where its last element ends
};

Cw stereoCw() {
  const MorseTables tables;
  Sending s;
  s.text = kText;
  s.wpm = 22;
  SeededRandom random(3);
  ToneShape shape;
  shape.toneHz = 603;
  shape.amplitude = 0.3;
  shape.sampleRate = kSampleRate;
  const auto edges = keyText(tables, s, 600, random);
  const auto mono = renderKeyedTone(edges, shape, 2500);
  Cw cw;
  cw.lastEdgeS = edges.back().timeMs / 1000;
  for (float v : mono) {
    cw.frames.push_back(0);
    cw.frames.push_back(static_cast<std::int16_t>(v * 32767));
  }
  return cw;
}

struct LiveRun {
  std::optional<platform::CaptureLoss> lost;
  std::string text;
};

// How much of the CW the card delivers before it ends.
enum class Upto { All, JustPastTheLastElement, Seconds };

// A live run from the card "USB Audio" that delivers part of the CW, one half-buffer at a
// time as a card does, and then vanishes, or, with `vanish` false, is stopped by a signal.
LiveRun liveRun(Upto upto, double seconds, bool vanish) {
  MemoryAudioCapture card;
  card.setDevices({{"Default", std::nullopt}, {"USB Audio", platform::CaptureDeviceId{7}}});
  cli::DecodeOptions options;
  options.noise = NoiseMode::Off;
  options.aids = false;
  cli::DecodeSession session(options, {}, &card);
  EXPECT_EQ(chooseDevice(session, "USB Audio"), "");
  session.soundCapture().setChannel(SoundChannel::Right);
  EXPECT_TRUE(session.soundCapture().startCapture());

  std::atomic<bool> signalled{false};
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  auto live = std::async(std::launch::async, [&] {
    return captureLive(
        session, SoundChannel::Right,
        [&] { return signalled.load() || std::chrono::steady_clock::now() > deadline; }, {}, 1.5);
  });

  const Cw cw = stereoCw();
  const auto& frames = cw.frames;
  const std::size_t total = frames.size() / 2;
  // Just past the last element, the decoder has not yet seen the gap that ends the character:
  // only the quiet played after the run writes it.
  if (upto == Upto::JustPastTheLastElement) seconds = cw.lastEdgeS + 0.05;
  const std::size_t upTo =
      upto == Upto::All ? total : std::min(total, static_cast<std::size_t>(seconds * kSampleRate));
  int halves = 0;
  for (std::size_t at = 0; at + kBlockFrames <= upTo; at += kBlockFrames) {
    card.deliver(frames.data() + 2 * at, kBlockFrames);
    EXPECT_TRUE(card.waitForUnlocks(++halves, kGuard));
  }
  if (vanish) {
    EXPECT_TRUE(card.vanish("the card was unplugged"));
  } else {
    signalled = true;
  }
  LiveRun run;
  run.lost = live.get();
  run.text = session.text();
  EXPECT_FALSE(card.deviceOpen());  // released, whichever way the run ended
  return run;
}

TEST(DecodeDeviceLost, TheRunEndsWithTheTextSoFarAndSaysWhichDeviceStopped) {
  struct Case {
    const char* name;
    Upto upto;
    double seconds;
    bool vanish;
    const char* text;  // null: a part of kText
  };
  const Case cases[] = {
      {"gone after the text", Upto::All, 0, true, kText},
      {"gone just after its last element", Upto::JustPastTheLastElement, 0, true, kText},
      {"gone in the middle of the text", Upto::Seconds, 3.5, true, nullptr},
      {"gone before any sound", Upto::Seconds, 0, true, ""},
      {"stopped by a signal", Upto::All, 0, false, kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LiveRun run = liveRun(c.upto, c.seconds, c.vanish);
    ASSERT_EQ(run.lost.has_value(), c.vanish);
    if (c.text) {
      EXPECT_EQ(run.text, c.text);
    } else {
      // What came before the card went is written, the last character it cut short ended by
      // the quiet after it.
      EXPECT_TRUE(run.text.starts_with("CQ")) << run.text;
      EXPECT_LT(run.text.size(), std::string(kText).size()) << run.text;
    }
    if (c.vanish) {
      EXPECT_EQ(run.lost->device, "USB Audio");
      EXPECT_EQ(deviceLostMessage("USB Audio", *run.lost),
                "the sound device USB Audio stopped delivering sound (the card was unplugged)");
    }
  }
}

// The real program on a real PortAudio card: an ALSA device of the test's own (built beside
// this test) plays the CW in real time and then goes away as a pulled-out card does, or falls
// silent while it still claims to run.
class DecodeVanishingCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sparkwheel-vanish-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    const auto frames = stereoCw().frames;
    std::ofstream(dir_ / "cw.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()),
               static_cast<std::streamsize>(frames.size() * sizeof(frames[0])));
    std::ofstream(dir_ / ".asoundrc")
        << "pcm_type.sparkwheel_vanish { lib \"" << SPARKWHEEL_VANISHING_CARD << "\" }\n"
        << "pcm.card_gone { type sparkwheel_vanish infile \"" << (dir_ / "cw.raw").string()
        << "\" end \"error\" }\n"
        << "pcm.card_silent { type sparkwheel_vanish infile \"" << (dir_ / "cw.raw").string()
        << "\" end \"stall\" }\n";
    env_.push_back("HOME=" + dir_.string());
    // The system's configuration without its drop-in folder: the cards come from ~/.asoundrc.
    if (std::ifstream system("/usr/share/alsa/alsa.conf"); system) {
      std::ofstream config(dir_ / "alsa.conf");
      for (std::string line; std::getline(system, line);) {
        if (line.find("/conf.d\"") == std::string::npos &&
            line.find("/etc/asound.conf") == std::string::npos)
          config << line << "\n";
      }
      env_.push_back("ALSA_CONFIG_PATH=" + (dir_ / "alsa.conf").string());
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  struct Result {
    int status = -1;
    std::string out, err;
  };

  // Runs sparkwheel-decode on `args`; a run that does not end by itself is killed (and fails).
  Result decode(const std::vector<std::string>& args) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("HOME=") && !entry.starts_with("ALSA_CONFIG_PATH="))
        envText.push_back(entry);
    }
    envText.insert(envText.end(), env_.begin(), env_.end());
    std::vector<char*> envp, argv{const_cast<char*>(SPARKWHEEL_DECODE_CLI)};
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = args;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto outPath = dir_ / "out.txt", errPath = dir_ / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, SPARKWHEEL_DECODE_CLI, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Result result;
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << SPARKWHEEL_DECODE_CLI;
      return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "still running; killed";
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    const auto slurp = [](const std::filesystem::path& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
  }

  std::filesystem::path dir_;
  std::vector<std::string> env_;
};

TEST_F(DecodeVanishingCardTest, ACardThatStopsDeliveringEndsTheRunWithStatusOne) {
  struct Case {
    const char* device;
    const char* why;  // part of what the line says
  };
  const Case cases[] = {{"card_gone", "(it failed: "},
                        {"card_silent", "(it delivered nothing for 2 s)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const Result r = decode({"--device", c.device});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, std::string(kText) + "\n");  // all it decoded, then the line ended
    EXPECT_NE(r.err.find(std::string("sparkwheel-decode: the sound device ") + c.device +
                         " stopped delivering sound " + c.why),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace sparkwheel::decode

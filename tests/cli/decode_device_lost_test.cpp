// sparkwheel-decode's live run when the sound card goes away: the capture ends by itself, the
// text decoded up to then is all written, and the program is told which device stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "live_device.h"
#include "platform/memory/memory_audio_capture.h"
#include "receive/morse_table.h"

namespace sparkwheel::decode {
namespace {

using namespace std::chrono_literals;
using platform::memory::MemoryAudioCapture;
using namespace sparkwheel::cli;

constexpr const char* kText = "CQ DE JA1ABC K";
constexpr auto kGuard = 60s;  // only against a hang

// Clean CW of kText at 11025 Hz on the right channel, quiet after it.
std::vector<std::int16_t> stereoCw() {
  const MorseTables tables;
  Sending s;
  s.text = kText;
  s.wpm = 22;
  SeededRandom random(3);
  ToneShape shape;
  shape.toneHz = 603;
  shape.amplitude = 0.3;
  shape.sampleRate = kSampleRate;
  const auto mono = renderKeyedTone(keyText(tables, s, 600, random), shape, 2500);
  std::vector<std::int16_t> frames;
  for (float v : mono) {
    frames.push_back(0);
    frames.push_back(static_cast<std::int16_t>(v * 32767));
  }
  return frames;
}

struct LiveRun {
  std::optional<platform::CaptureLoss> lost;
  std::string text;
};

// A live run from the card "USB Audio" that delivers `seconds` of the CW (all of it when
// negative), one half-buffer at a time as a card does, and then vanishes, or, with
// `vanish` false, is stopped by a signal.
LiveRun liveRun(double seconds, bool vanish) {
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

  const auto frames = stereoCw();
  const std::size_t total = frames.size() / 2;
  const std::size_t upTo =
      seconds < 0 ? total : std::min(total, static_cast<std::size_t>(seconds * kSampleRate));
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
    double seconds;  // of the CW delivered before the end; negative: all of it
    bool vanish;
  };
  const Case cases[] = {
      {"gone after the text", -1, true},
      {"gone in the middle of the text", 3.5, true},
      {"gone before any sound", 0, true},
      {"stopped by a signal", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LiveRun run = liveRun(c.seconds, c.vanish);
    ASSERT_EQ(run.lost.has_value(), c.vanish);
    if (c.seconds < 0) {
      EXPECT_EQ(run.text, kText);
    } else if (c.seconds == 0) {
      EXPECT_EQ(run.text, "");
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

}  // namespace
}  // namespace sparkwheel::decode

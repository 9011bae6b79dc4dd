// A recording played as a sound device, fast: the capture thread takes every half the
// player writes, so the whole text arrives, in a fraction of the recording's length.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "common/keyed_tone.h"
#include "platform/sndfile/sndfile_capture.h"
#include "receive/morse_table.h"
#include "receive/sound_capture.h"

namespace sparkwheel::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ReplayCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sparkwheel-replay-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { fs::remove_all(dir); }

  MorseTables tables;
  fs::path dir;
};

// The chain without the receive aids, as these recordings were first decoded.
DecodeOptions referenceChain() {
  DecodeOptions options;
  options.aids = false;
  return options;
}

TEST_F(ReplayCaptureTest, FastReplayDeliversEveryHalfToTheChain) {
  // Long enough that a lost or doubled half would show in the text.
  const std::string text = "CQ CQ DE JA1ABC JA1ABC K JA1ABC DE JH2XYZ UR 599 599 BK";
  Sending s;
  s.text = text;
  s.wpm = 22;
  SeededRandom random(5);
  ToneShape shape;
  const auto mono = renderKeyedTone(keyText(tables, s, 400, random), shape, 200);
  const auto path = (dir / "replay.wav").string();
  ASSERT_EQ(writeWav(path, mono, 11025, 1), "");

  platform::sndfile::SndfileCapture device(path, platform::sndfile::Pacing::Fast);
  // The station lists the recording as its one device and chooses it, as a console starts.
  DecodeSession session(referenceChain(), {}, &device);
  SoundCapture& capture = session.soundCapture();
  ASSERT_EQ(session.controls().soundDevices.count(), 1);
  capture.onSoundRight();
  ASSERT_TRUE(capture.captureRunning()) << device.lastError();
  // A guard only: fast replay takes a fraction of the recording's length.
  EXPECT_TRUE(device.waitPlayed(std::chrono::steady_clock::now() + 120s));
  capture.shutDown();
  EXPECT_EQ(session.text(), text);
  EXPECT_DOUBLE_EQ(device.secondsDelivered(), device.seconds());
}

// In real time a reader that stops taking halves for a while (the console's receiver is off
// while the station sends) is waited for only briefly, and once it reads again the recording
// goes on at its own pace instead of at the pace of that wait.
TEST_F(ReplayCaptureTest, RealTimeReplayKeepsItsPaceAfterTheReaderPaused) {
  const auto path = (dir / "quiet.wav").string();
  ASSERT_EQ(writeWav(path, std::vector<float>(11025 * 20, 0.0f), 11025, 1), "");
  platform::sndfile::SndfileCapture device(path, platform::sndfile::Pacing::RealTime);
  ASSERT_TRUE(device.createDevice(std::nullopt));
  ASSERT_TRUE(device.createBuffer(platform::CaptureFormat{}, platform::kCaptureBufferBytes));
  platform::CaptureEvent event;
  ASSERT_TRUE(device.setNotificationPositions(
      {platform::kCaptureNotifyOffsets.begin(), platform::kCaptureNotifyOffsets.end()}, event));
  std::atomic<bool> reading{true}, stop{false};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(device.start());
  std::thread reader([&] {
    for (;;) {
      event.wait();
      if (stop) return;
      if (!reading) continue;  // as the capture thread does while the receiver is off
      const int half = platform::kCaptureHalfBytes;
      const int offset = device.capturePosition() < half ? half : 0;
      if (device.lock(offset, half)) device.unlock(offset, half);
    }
  });
  std::this_thread::sleep_for(500ms);
  reading = false;
  std::this_thread::sleep_for(1500ms);
  reading = true;
  std::this_thread::sleep_for(2000ms);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  // Half a second of waiting for the reader is the most the recording may fall behind.
  EXPECT_GT(device.secondsDelivered(), elapsed.count() - 1.0);
  stop = true;
  event.signal();
  reader.join();
  device.stop();
}

TEST_F(ReplayCaptureTest, AnUnreadableRecordingIsASoundDeviceError) {
  std::ofstream(dir / "broken.wav") << "RIFF but nothing more";
  platform::sndfile::SndfileCapture device((dir / "broken.wav").string(),
                                           platform::sndfile::Pacing::Fast);
  DecodeSession session(referenceChain(), {}, &device);
  SoundCapture& capture = session.soundCapture();
  capture.onSoundRight();
  EXPECT_FALSE(capture.captureRunning());
  const auto& shown = session.controls().messageBox.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kSoundDeviceErrorMessage);
  EXPECT_NE(device.lastError().find("broken.wav"), std::string::npos) << device.lastError();
}

}  // namespace
}  // namespace sparkwheel::cli

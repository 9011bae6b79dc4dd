// A recording played as a sound device, fast: the capture thread takes every half the
// player writes, so the whole text arrives, in a fraction of the recording's length.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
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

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
#include "common/null_services.h"
#include "platform/memory/memory_controls.h"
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
  DecodeSession session(referenceChain());
  platform::memory::MemoryComboBox list;
  platform::memory::MemoryMessageBox messages;
  NoShell shell;
  NoSettings settings;
  SoundCapture capture(device, session.blockSink(), session.shared(),
                       {list, messages, shell, settings});
  capture.enumerateCaptureDevices();
  ASSERT_EQ(list.count(), 1);
  list.setCurrentIndex(0);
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
  DecodeSession session(referenceChain());
  platform::memory::MemoryComboBox list;
  platform::memory::MemoryMessageBox messages;
  NoShell shell;
  NoSettings settings;
  SoundCapture capture(device, session.blockSink(), session.shared(),
                       {list, messages, shell, settings});
  capture.enumerateCaptureDevices();
  list.setCurrentIndex(0);
  capture.onSoundRight();
  EXPECT_FALSE(capture.captureRunning());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, kSoundDeviceErrorMessage);
  EXPECT_NE(device.lastError().find("broken.wav"), std::string::npos) << device.lastError();
}

}  // namespace
}  // namespace sparkwheel::cli

// The live path for real: ALSA's file plug-in makes sound cards out of raw recordings
// (declared in an .asoundrc under a HOME of the test's own), PortAudio lists and opens them
// like any card, and the capture thread runs the receive chain until the text stands in the
// memory receive pane.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"
#include "common/null_services.h"
#include "platform/memory/memory_controls.h"
#include "platform/portaudio/portaudio_capture.h"
#include "receive/morse_table.h"
#include "receive/sound_capture.h"
#include "settings/memory_settings_store.h"

namespace sparkwheel::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kText = "CQ DE JA1ABC K";
constexpr int kCaptureRateForQuiet = 11025;

// Raw interleaved stereo s16 of clean CW at 11025 Hz, the text on the right channel only.
void writeRaw(const fs::path& path, const MorseTables& tables) {
  const int rate = 11025;
  Sending s;
  s.text = kText;
  s.wpm = 22;
  SeededRandom random(3);
  ToneShape shape;
  shape.toneHz = 603;
  shape.amplitude = 0.3;
  shape.sampleRate = rate;
  const auto mono = renderKeyedTone(keyText(tables, s, 600, random), shape, 2500);
  std::vector<std::int16_t> frames;
  for (float v : mono) {
    frames.push_back(0);
    frames.push_back(static_cast<std::int16_t>(v * 32767));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(frames.data()),
             static_cast<std::streamsize>(frames.size() * sizeof(frames[0])));
}

class LiveCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/sparkwheel-live-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    home_ = name;
    const MorseTables tables;
    writeRaw(home_ / "cw11025.raw", tables);
    std::ofstream(home_ / ".asoundrc")
        << "pcm.sparkwheel_test {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
        << "  infile \"" << (home_ / "cw11025.raw").string() << "\"\n  format \"raw\"\n"
        << "  hint { show on description \"Sparkwheel test recording\" }\n}\n"
        // A card that plays a second of quiet and is then pulled out.
        << "pcm_type.sparkwheel_vanish { lib \"" << SPARKWHEEL_VANISHING_CARD << "\" }\n"
        << "pcm.sparkwheel_unplugged { type sparkwheel_vanish infile \""
        << (home_ / "quiet.raw").string() << "\" end \"error\" }\n";
    std::ofstream(home_ / "quiet.raw", std::ios::binary)
        << std::string(static_cast<std::size_t>(kCaptureRateForQuiet) * 4, '\0');
    // The system's configuration without its drop-in folder: that folder would also bring
    // the PulseAudio and JACK plug-ins, which leave allocations behind when unloaded. Cards
    // come from ~/.asoundrc as on any machine.
    setenv("HOME", home_.c_str(), 1);
    if (std::ifstream system("/usr/share/alsa/alsa.conf"); system) {
      std::ofstream config(home_ / "alsa.conf");
      for (std::string line; std::getline(system, line);) {
        if (line.find("/conf.d\"") == std::string::npos &&
            line.find("/etc/asound.conf") == std::string::npos)
          config << line << "\n";
      }
      setenv("ALSA_CONFIG_PATH", (home_ / "alsa.conf").c_str(), 1);
    }
    // ALSA reads its configuration when PortAudio first starts it, in this process only.
  }
  static void TearDownTestSuite() { fs::remove_all(home_); }

  // Decodes from the device list entry named `device` until the text is in the pane.
  std::string decodeFrom(const std::string& device, bool* converted = nullptr) {
    platform::portaudio::PortAudioCapture audio;
    std::mutex mutex;
    std::condition_variable cv;
    DecodeOptions options;
    options.noise = NoiseMode::Off;
    options.aids = false;
    DecodeSession session(options, [&](std::string_view) {
      { std::lock_guard lock(mutex); }
      cv.notify_all();
    });
    platform::memory::MemoryComboBox list;
    platform::memory::MemoryMessageBox messages;
    NoShell shell;
    MemorySettingsStore settings;
    SoundCapture capture(audio, session.blockSink(), session.shared(),
                         {list, messages, shell, settings});
    capture.enumerateCaptureDevices();
    list.setCurrentIndex(0);
    if (!capture.selectDeviceByName(device)) {
      ADD_FAILURE() << "no device " << device;
      return {};
    }
    capture.onSoundRight();
    EXPECT_TRUE(capture.captureRunning()) << audio.lastError();
    EXPECT_TRUE(messages.shown().empty());
    if (converted) *converted = audio.converting();
    {
      std::unique_lock lock(mutex);
      // A guard against a hang only: the recording plays in about five seconds.
      cv.wait_for(lock, 60s, [&] { return session.text() == kText; });
    }
    capture.shutDown();
    return session.text();
  }

  const MorseTables tables;
  static fs::path home_;
};

fs::path LiveCaptureTest::home_;

TEST_F(LiveCaptureTest, ListsTheDefaultThenEveryInputDevice) {
  platform::portaudio::PortAudioCapture audio;
  const auto devices = audio.enumerateDevices();
  ASSERT_GE(devices.size(), 2u);
  EXPECT_FALSE(devices[0].id.has_value());
  std::vector<std::string> names;
  for (std::size_t i = 1; i < devices.size(); ++i) {
    EXPECT_TRUE(devices[i].id.has_value()) << devices[i].description;
    names.push_back(devices[i].description);
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "sparkwheel_test"), names.end());
  // Identifiers stay the same from one listing to the next.
  EXPECT_EQ(audio.enumerateDevices()[1].id, devices[1].id);
}

TEST_F(LiveCaptureTest, ARecordingCardDecodesIntoTheReceivePane) {
  bool converted = true;
  EXPECT_EQ(decodeFrom("sparkwheel_test", &converted), kText);
  EXPECT_FALSE(converted);  // it takes 11025 Hz as it is
}

// The capture thread clears captureRunning as it leaves; poll for it with a generous bound.
bool waitUntilNotRunning(const SoundCapture& capture) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (capture.captureRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST_F(LiveCaptureTest, ACardPulledOutIsToldOnceEachTimeAndTheSoundMenuOpensItAgain) {
  platform::portaudio::PortAudioCapture audio;
  DecodeSession session(DecodeOptions{});
  platform::memory::MemoryComboBox list;
  platform::memory::MemoryMessageBox messages;
  NoShell shell;
  MemorySettingsStore settings;
  SoundCapture capture(audio, session.blockSink(), session.shared(),
                       {list, messages, shell, settings});
  capture.enumerateCaptureDevices();
  ASSERT_TRUE(capture.selectDeviceByName("sparkwheel_unplugged"));
  capture.onSoundRight();
  ASSERT_TRUE(capture.captureRunning()) << audio.lastError();
  ASSERT_TRUE(waitUntilNotRunning(capture));
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, kSoundDeviceErrorMessage);
  ASSERT_TRUE(capture.deviceLoss().has_value());
  EXPECT_EQ(capture.deviceLoss()->device, "sparkwheel_unplugged");

  // Plugged in again: the next Sound menu choice opens it afresh, until it goes once more.
  capture.onSoundLeft();
  ASSERT_TRUE(capture.captureRunning()) << audio.lastError();
  EXPECT_FALSE(capture.deviceLoss().has_value());
  ASSERT_TRUE(waitUntilNotRunning(capture));
  EXPECT_EQ(messages.shown().size(), 2u);
  capture.shutDown();
  EXPECT_EQ(messages.shown().size(), 2u);
}

TEST_F(LiveCaptureTest, ADeviceThatIsGoneGivesTheSoundDeviceError) {
  platform::portaudio::PortAudioCapture audio;
  platform::CaptureDeviceId absent{};
  absent.fill(0x5A);
  EXPECT_FALSE(audio.createDevice(absent));
  EXPECT_FALSE(audio.lastError().empty());
}

}  // namespace
}  // namespace sparkwheel::cli

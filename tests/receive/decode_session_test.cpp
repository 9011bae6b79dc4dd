// The decode session takes a settings file's receive settings through the station's apply,
// then the command-line options over them as the operator would set them.
#include "common/decode_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "receive/frequency_table.h"
#include "settings/settings_document.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory, named after the process and the test, so that tests running
// in parallel do not overwrite each other's files.
class DecodeSessionSettings : public ::testing::Test {
 protected:
  DecodeSessionSettings()
      : dir_(fs::temp_directory_path() /
             ("sparkwheel-session-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
  }
  ~DecodeSessionSettings() override { fs::remove_all(dir_); }

  // Writes a settings file by filling slots of a CSparkwheelDoc and saving it, so the session
  // loads what the document class really produces. Slots that are not listed keep a new document's
  // values. Returns the full path.
  std::string file(const std::string& name,
                   const std::vector<std::pair<int, std::u16string>>& slots) {
    platform::AsciiCodePage codePage;
    CSparkwheelDoc doc(codePage);
    for (const auto& [n, text] : slots) doc.SetSlot(n, text);
    const std::string path = (dir_ / name).string();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(doc.save(path).ok);
    return path;
  }

  fs::path dir_;
};

// The baseline for the tests below. They mostly choose values that differ from these, so a setting
// that was never applied shows up as a default.
TEST_F(DecodeSessionSettings, WithoutAFileTheConsoleDefaultsHoldButToneAndThresholdFollow) {
  cli::DecodeSession session{cli::DecodeOptions{}};
  const ToneLevel& tone = session.chain().toneLevel();
  EXPECT_TRUE(tone.toneAuto());
  EXPECT_TRUE(tone.thresholdAuto());
  EXPECT_EQ(session.chain().signal().noiseMode(), NoiseMode::Nr2);
  EXPECT_FALSE(session.chain().signal().qrmOn());
  EXPECT_TRUE(session.chain().receiveAids());  // a new console's options have them on
  EXPECT_TRUE(session.chain().decoder().autoSpeed());
  EXPECT_EQ(session.channel(), SoundChannel::Right);
  EXPECT_EQ(session.text(), "");  // the pane's prompt is not decoded text
  EXPECT_EQ(session.paneText(), "RX> ");
}

TEST_F(DecodeSessionSettings, TheFilesReceiveSlotsApplyAsTheConsoleAppliesThem) {
  cli::DecodeOptions options;
  // Noise, QRM, tone, threshold mode, aids and channel all get the opposite of, or something other
  // than, the defaults checked in the test above.
  options.settingsFiles = {file("receive.spwl", {{slot::NoiseFilter, u"NoiseON1"},
                                                 {slot::QrmFilter, u"QRMON"},
                                                 {slot::ToneFrequency, u"431"},
                                                 {slot::ThresholdAuto, u"ThreOFF"},
                                                 {slot::InputVolume, u"8"},
                                                 {slot::OptionFlags, u"NMNNN1123NN5001218NNNN"},
                                                 {slot::Threshold, u"-60"},
                                                 {slot::SoundChannel, u"LeftTone"}})};
  cli::DecodeSession session(options);
  ASSERT_FALSE(session.settingsFailure());
  const SignalChain& signal = session.chain().signal();
  const ToneLevel& tone = signal.toneLevel();
  EXPECT_EQ(signal.noiseMode(), NoiseMode::Nr1);
  EXPECT_TRUE(signal.qrmOn());
  // One slot decides three things: a frequency name in place of ToneAUTO ends automatic tone,
  // selects the bin and sets the range that goes with it.
  EXPECT_FALSE(tone.toneAuto());
  EXPECT_EQ(tone.toneBin(), binForFrequencyName("431"));
  EXPECT_EQ(tone.toneRange(), ToneRange::Low);
  EXPECT_FALSE(tone.thresholdAuto());
  EXPECT_EQ(tone.threshold(), -60);
  // The slot holds a control position, not a gain, so the expected value goes through the same
  // conversion.
  EXPECT_DOUBLE_EQ(signal.analysisGain(), inputGainForPosition(8));
  EXPECT_FALSE(session.chain().receiveAids());
  EXPECT_EQ(session.channel(), SoundChannel::Left);
}

TEST_F(DecodeSessionSettings, OptionsOverrideTheFile) {
  cli::DecodeOptions options;
  // The file contradicts the options set below for noise, tone, threshold, aids and channel. It
  // says nothing of QRM or speed, so those two options override defaults instead.
  options.settingsFiles = {file("receive.spwl", {{slot::NoiseFilter, u"NoiseON1"},
                                                 {slot::ToneFrequency, u"431"},
                                                 {slot::ThresholdAuto, u"ThreOFF"},
                                                 {slot::OptionFlags, u"NMNNN1123NN5001218NNNN"},
                                                 {slot::SoundChannel, u"LeftTone"}})};
  options.noise = NoiseMode::Off;
  options.qrm = true;
  // Automatic is a choice of its own, distinct from leaving the option unset: unset keeps the
  // file's 431, as in the test above, while this takes the tone back to automatic.
  options.toneBin = cli::AutoOr::automatic();
  options.threshold = cli::AutoOr::automatic();
  options.aids = true;
  options.channel = SoundChannel::Right;
  // A given step also ends automatic speed, as the last two checks of this session show.
  options.speedStep = 20;
  cli::DecodeSession session(options);
  const SignalChain& signal = session.chain().signal();
  EXPECT_EQ(signal.noiseMode(), NoiseMode::Off);
  EXPECT_TRUE(signal.qrmOn());
  EXPECT_TRUE(signal.toneLevel().toneAuto());
  EXPECT_TRUE(signal.toneLevel().thresholdAuto());
  EXPECT_TRUE(session.chain().receiveAids());
  EXPECT_EQ(session.channel(), SoundChannel::Right);
  EXPECT_FALSE(session.chain().decoder().autoSpeed());
  EXPECT_EQ(session.chain().decoder().receiveStep(), 20);

  // And by hand over a file that leaves them automatic.
  cli::DecodeOptions byHand;
  byHand.settingsFiles = {
      file("auto.spwl", {{slot::ToneFrequency, u"ToneAUTO"}, {slot::ThresholdAuto, u"ThreON"}})};
  // The option takes a bin, not a frequency name, and has to bring the range along: 775 ends up in
  // High where 431 was in Low.
  byHand.toneBin = cli::AutoOr::byHand(binForFrequencyName("775"));
  byHand.threshold = cli::AutoOr::byHand(-70);
  byHand.gainPosition = 3;
  // False is a choice too: with the option unset and no file, the aids are on.
  byHand.aids = false;
  cli::DecodeSession handSession(byHand);
  const ToneLevel& tone = handSession.chain().toneLevel();
  EXPECT_FALSE(tone.toneAuto());
  EXPECT_EQ(tone.toneBin(), binForFrequencyName("775"));
  EXPECT_EQ(tone.toneRange(), ToneRange::High);
  EXPECT_FALSE(tone.thresholdAuto());
  EXPECT_EQ(tone.threshold(), -70);
  EXPECT_DOUBLE_EQ(handSession.chain().signal().analysisGain(), inputGainForPosition(3));
  EXPECT_FALSE(handSession.chain().receiveAids());
}

TEST_F(DecodeSessionSettings, TheFilesOptionStringDecidesTheAidsUnlessItIsEmpty) {
  struct Case {
    std::u16string options;
    bool aids;
  };
  // The first two strings differ only in their last character, so that one alone switches the
  // aids: N is off, A is on.
  const Case cases[] = {
      {u"NMNNN1123NN5001218NNNN", false},
      {u"NMNNN1123NN5001218NNNA", true},
      {u"", true},  // no option string: a new console's stay
  };
  for (const Case& c : cases) {
    cli::DecodeOptions options;
    // Each pass saves over the same file name, and a new session then reads it, so nothing carries
    // over from the case before.
    options.settingsFiles = {file("aids.spwl", {{slot::OptionFlags, c.options}})};
    cli::DecodeSession session(options);
    // The strings are plain ASCII, so narrowing them character by character gives a readable
    // failure message.
    EXPECT_EQ(session.chain().receiveAids(), c.aids)
        << std::string(c.options.begin(), c.options.end());
  }
}

TEST_F(DecodeSessionSettings, AnUnreadableFileIsReportedAndAppliesNothing) {
  const std::string bad = (dir_ / "bad.spwl").string();
  {
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a settings file", f);
    std::fclose(f);
  }
  cli::DecodeOptions options;
  // The unreadable file comes first and a good one follows. If loading went on past the failure,
  // the second file would turn noise reduction off; the Nr2 checked at the end is the default, so
  // neither file was applied.
  options.settingsFiles = {bad, file("later.spwl", {{slot::NoiseFilter, u"NoiseOFF"}})};
  cli::DecodeSession session(options);
  // Fatal, because the next line dereferences the failure and must not do so when there is none.
  ASSERT_TRUE(session.settingsFailure());
  EXPECT_FALSE(cli::settingsReadable(*session.settingsFailure()));
  EXPECT_EQ(session.chain().signal().noiseMode(), NoiseMode::Nr2);
}

}  // namespace
}  // namespace sparkwheel

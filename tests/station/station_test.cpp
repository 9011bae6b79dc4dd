// The station as the console will drive it: prepared, a settings document applied, text keyed
// through the wired engine onto the key port, and shut down with everything running.
#include "station/station.h"

#include <gtest/gtest.h>

#include "receive/frequency_table.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"
#include "station/support/station_rig.h"

namespace sparkwheel {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using testing::StationRig;

// Texts in the order shown, so comparing the whole list catches a box too many as well as a
// missing one.
std::vector<std::string> boxTexts(const platform::memory::MemoryMessageBox& box) {
  std::vector<std::string> out;
  for (const auto& shown : box.shown()) out.push_back(shown.text);
  return out;
}

// These values are the baseline for later tests: transmit speed 15, receive pane "RX> " and
// receive aids on are what those tests expect to find unchanged or see replaced.
TEST(Station, PrepareGivesTheConsoleItsStartingState) {
  StationRig rig;
  rig.station->prepare();
  EXPECT_EQ(rig.c.receivePane.text(), "RX> ");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
  EXPECT_EQ(rig.c.soundDevices.count(), 2);
  EXPECT_EQ(rig.c.soundDevices.currentIndex(), 0);
  EXPECT_EQ(rig.c.greeting.text(), "AUTO");
  EXPECT_EQ(rig.c.reportSent.text(), "5NN");
  EXPECT_EQ(rig.c.reportReceived.count(), 5);
  EXPECT_EQ(rig.c.receiveSpeedLabel.text(), "100/Min");
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 15);
  EXPECT_TRUE(rig.c.autoSpeed.checked());
  EXPECT_TRUE(rig.c.nr2.checked());
  EXPECT_EQ(rig.c.inputVolume.position(), 6);
  // The keying timer is already armed after prepare(), before any document is applied.
  EXPECT_EQ(rig.station->keyingEngine().armedPeriodMs(), 57);
  EXPECT_TRUE(rig.station->captureChain().receiveAids());  // what a new console's options say
  // Nothing runs that a settings file has to ask for.
  EXPECT_FALSE(rig.station->keyLine().serialOpen());
  EXPECT_FALSE(rig.station->soundCapture().captureRunning());
}

// Each row: the slots of a document and what the console shows once it is applied.
struct ApplyCase {
  const char* name;
  std::vector<std::pair<int, std::string>> slots;
  std::string path;
  // False when the apply stopped part way; a port that cannot open or an unusable speed still
  // counts as completed.
  bool completed;
  bool portOpen;
  bool nr1Ticked;
  // Slider position expected afterwards; prepare() leaves it at 15, so 15 means the speed slot had
  // no effect.
  int txStep;
  std::vector<std::string> boxes;
  std::string refusedPort = {};
};

class StationApply : public ::testing::TestWithParam<ApplyCase> {};

// Each row gets its own rig, so nothing carries over between documents. The refusal has to be set
// up before apply(), which is where the port is opened.
TEST_P(StationApply, AppliesTheSlotsInOrder) {
  const ApplyCase& c = GetParam();
  StationRig rig;
  if (!c.refusedPort.empty()) rig.ports.refuseOpen(c.refusedPort);
  rig.station->prepare();
  const auto result = rig.apply(c.slots, c.path);
  EXPECT_EQ(result.completed, c.completed);
  EXPECT_EQ(rig.station->keyLine().serialOpen(), c.portOpen);
  EXPECT_EQ(rig.c.nr1.checked(), c.nr1Ticked);
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), c.txStep);
  EXPECT_EQ(boxTexts(rig.c.messageBox), c.boxes);
}

// Shared by three rows so that the path alone decides: with a folder in it everything takes
// effect, while with an empty path or a bare file name the same slots change nothing.
const std::vector<std::pair<int, std::string>> kPortAndFilters{{slot::KeyPort, "COM3"},
                                                               {slot::KeyLine, "RTS"},
                                                               {slot::NoiseFilter, "NoiseON1"},
                                                               {slot::TxSpeed, "20"}};

// Speed texts "40", "-1" and "fast" are passed over silently: the apply completes, no box appears
// and the slider stays at 15. With the missing device COM3 is already open when the apply stops,
// but NoiseON1 and speed 20 are never reached. A port that cannot open gives a box, yet the apply
// completes.
INSTANTIATE_TEST_SUITE_P(
    Documents, StationApply,
    ::testing::Values(
        ApplyCase{
            "PortFiltersAndSpeed", kPortAndFilters, "/home/op/a.spwl", true, true, true, 20, {}},
        // File > New: no path, nothing is applied.
        ApplyCase{"NoPath", kPortAndFilters, "", true, false, false, 15, {}},
        ApplyCase{"NoFolder", kPortAndFilters, "a.spwl", true, false, false, 15, {}},
        // A device that is not there: said once, and nothing after slot 39 is applied.
        ApplyCase{"MissingDevice",
                  {{slot::KeyPort, "COM3"},
                   {slot::SoundDevice, "Gone"},
                   {slot::NoiseFilter, "NoiseON1"},
                   {slot::TxSpeed, "20"}},
                  "/home/op/a.spwl",
                  false,
                  true,
                  false,
                  15,
                  {"Can't find Sound Device [Gone].\r\n Pls select correct Sound Device before the "
                   "file open."}},
        ApplyCase{
            "SpeedOutOfRange", {{slot::TxSpeed, "40"}}, "/a/b.spwl", true, false, false, 15, {}},
        ApplyCase{
            "SpeedNegative", {{slot::TxSpeed, "-1"}}, "/a/b.spwl", true, false, false, 15, {}},
        ApplyCase{
            "SpeedNotANumber", {{slot::TxSpeed, "fast"}}, "/a/b.spwl", true, false, false, 15, {}},
        ApplyCase{"PortThatCannotOpen",
                  {{slot::KeyPort, "COM7"}},
                  "/a/b.spwl",
                  true,
                  false,
                  false,
                  15,
                  {"Can't open COM7."},
                  "COM7"}),
    [](const auto& row) { return std::string(row.param.name); });

// Another document does not switch a running key port or capture. The station keeps COM3, DTR and
// the left channel and puts them back into the slots, so the document matches what is running and
// counts as modified.
TEST(Station, ASecondDocumentKeepsWhatTheFirstStartedAndSaysSoInItsSlots) {
  StationRig rig;
  rig.station->prepare();
  rig.apply({{slot::KeyPort, "COM3"},
             {slot::KeyLine, "DTR"},
             {slot::SoundChannel, "LeftTone"},
             {slot::MyCall, "JA1ABC"}});
  ASSERT_TRUE(rig.station->keyLine().serialOpen());
  ASSERT_TRUE(rig.station->soundCapture().captureRunning());
  EXPECT_TRUE(rig.station->keyingState().captureRunning.load());
  EXPECT_EQ(rig.c.portLabel.text(), "COM3 DTR");

  rig.apply({{slot::KeyPort, "COM5"}, {slot::KeyLine, "RTS"}, {slot::SoundChannel, "RightTone"}},
            "/home/op/other.spwl");
  CSparkwheelDoc& doc = rig.station->document();
  EXPECT_EQ(rig.station->keyLine().currentPort(), "COM3");
  EXPECT_EQ(rig.station->keyLine().keyLine(), "DTR");
  EXPECT_EQ(doc.slotText(slot::KeyPort), "COM3");
  EXPECT_EQ(doc.slotText(slot::KeyLine), "DTR");
  EXPECT_EQ(doc.slotText(slot::SoundChannel), "LeftTone");
  // rig.apply() clears this flag after storing the slots, so it was raised later, not by the
  // StoreSetting calls.
  EXPECT_TRUE(doc.isModified());
  EXPECT_EQ(rig.station->soundCapture().channel(), SoundChannel::Left);
  EXPECT_EQ(rig.station->settingsFileTitle(), " (other.spwl)");
}

// The first apply finds a string that differs from the default and carries out its effects; the
// second finds it equal and must skip them. The font letter is the string's only S, at its second
// position.
TEST(Station, AnUnchangedOptionStringIsNotAppliedAgain) {
  StationRig rig;
  rig.station->prepare();
  const std::string options = "NSNNN0123CN5001218HNCN";
  const auto first = rig.apply({{slot::OptionFlags, options}});
  EXPECT_TRUE(first.optionsApplied);
  EXPECT_EQ(first.fontLetter, 'S');
  EXPECT_EQ(rig.station->keyingState().pttLeadMs.load(), 100);
  EXPECT_DOUBLE_EQ(rig.station->keyingState().dotWeight.load(), 0.9);
  EXPECT_TRUE(rig.station->loggingIsHamLog());
  EXPECT_FALSE(rig.station->captureChain().receiveAids());  // "N" at its last position

  // Text added between the two applies is the witness: had the second one cleared the pane, the CQ
  // would be gone.
  rig.c.receivePane.setCaret(-1);
  rig.c.receivePane.insert("CQ");
  const auto second = rig.apply({{slot::OptionFlags, options}});
  EXPECT_FALSE(second.optionsApplied);
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ");  // no pane was cleared
}

// applyReceiveSettings() is called directly, because rig.apply() would run the full apply and open
// the port. The document holds slots of both kinds, so what the receive path leaves alone can be
// checked against its state after prepare().
TEST(Station, TheReceiveApplyTakesTheReceiveSlotsAndNothingElse) {
  StationRig rig;
  rig.station->prepare();
  CSparkwheelDoc& doc = rig.station->document();
  const std::vector<std::pair<int, std::string>> slots = {
      {slot::KeyPort, "COM3"},
      {slot::SoundDevice, "USB Audio CODEC"},
      {slot::NoiseFilter, "NoiseON1"},
      {slot::QrmFilter, "QRMON"},
      {slot::ToneFrequency, "431"},
      {slot::ThresholdAuto, "ThreOFF"},
      {slot::InputVolume, "9"},
      {slot::MyCall, "JA1ABC"},
      {slot::OptionFlags, "NSSNN0123CN5001218HNCN"},
      {slot::Threshold, "-62"},
      {slot::SoundChannel, "LeftTone"},
      {slot::TxSpeed, "20"}};
  for (const auto& [n, text] : slots) doc.StoreSetting(n, text);
  doc.setPathName("/home/op/station.spwl");
  // Starting from unmodified lets isModified() further down speak for the receive apply.
  doc.setModified(false);
  rig.c.receivePane.setCaret(-1);
  rig.c.receivePane.insert("CQ");

  // The channel is returned, not acted on: capture is still stopped after the call.
  EXPECT_EQ(rig.station->applyReceiveSettings(), SoundChannel::Left);
  const SignalChain& signal = rig.station->signalChain();
  EXPECT_EQ(signal.noiseMode(), NoiseMode::Nr1);
  EXPECT_TRUE(rig.c.nr1.checked());
  EXPECT_TRUE(signal.qrmOn());
  EXPECT_EQ(signal.toneLevel().toneBin(), binForFrequencyName("431"));
  EXPECT_FALSE(signal.toneLevel().thresholdAuto());
  EXPECT_EQ(signal.toneLevel().threshold(), -62);
  EXPECT_EQ(rig.c.thresholdLabel.text(), "Threshold -62db");
  EXPECT_EQ(rig.c.inputVolume.position(), 9);
  // Taken from the option slot although optionString() still returns the default, so the slot is
  // used here without being adopted as a whole.
  EXPECT_FALSE(rig.station->captureChain().receiveAids());  // "N" at its last position

  // Nothing outside receive: no key port, no capture, the own data, options, panes, transmit
  // speed and the document as they were.
  EXPECT_FALSE(rig.station->keyLine().serialOpen());
  EXPECT_FALSE(rig.station->soundCapture().captureRunning());
  EXPECT_EQ(rig.station->transmitText().ownData().myCall, "");
  EXPECT_EQ(rig.station->optionString(), OptionString::kDefault);
  EXPECT_FALSE(rig.station->transcript().transcriptOn());
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ");
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 15);
  EXPECT_FALSE(doc.isModified());
  EXPECT_TRUE(rig.c.messageBox.shown().empty());

  doc.StoreSetting(slot::SoundChannel, "");
  // An empty channel slot gives no value, which a caller can tell apart from Left or Right.
  EXPECT_EQ(rig.station->applyReceiveSettings(), std::nullopt);
}

TEST(Station, KeysTypedTextOnTheAppliedPortThroughTheWiredEngine) {
  StationRig rig;
  rig.station->prepare();
  // A sound channel is needed even for sending, as the keying timer's ticks do nothing before
  // capture runs.
  rig.apply({{slot::KeyPort, "COM3"}, {slot::KeyLine, "RTS"}, {slot::SoundChannel, "RightTone"}});
  // Drops line changes made while the port was opened and set up, so the list starts with the
  // keying itself.
  rig.ports.clearEvents();
  rig.type("E <VK_F5><CALLGET>");
  ASSERT_TRUE(rig.sendAll());

  std::vector<std::pair<bool, std::int64_t>> rts;
  for (const SerialEvent& e : rig.ports.lineEvents()) {
    // Repeated events for the same level are merged, so rts[0] is the key going down and rts[1]
    // its release. E is a single dot in Morse, so their distance is the dot length.
    if (e.line == SerialLine::Rts && (rts.empty() || rts.back().first != e.on))
      rts.push_back({e.on, e.ms});
  }
  ASSERT_GE(rts.size(), 2u);
  EXPECT_TRUE(rts[0].first);
  EXPECT_FALSE(rts[1].first);
  EXPECT_EQ(rts[1].second - rts[0].second, 60);  // a dot at 100/Min
  // sendAll() runs another 200 ms after the text is out, which gives the key time to come up.
  EXPECT_FALSE(rig.ports.level("COM3", SerialLine::Rts));
  EXPECT_NE(rig.c.receivePane.text().find("TX> E"), std::string::npos);
  // The tags reached the receive side they name.
  EXPECT_TRUE(rig.station->decoder().holdingForRemeasure());
  EXPECT_TRUE(rig.station->receivedText().callCaptureActive());
  EXPECT_EQ(rig.c.hisCallCaption.text(), "HisCall");
  EXPECT_TRUE(rig.station->receiveShared().receiveEnabled.load());
}

TEST(Station, ShutsDownWithCaptureRunningAndACharacterOnTheKey) {
  StationRig rig;
  rig.station->prepare();
  rig.apply({{slot::KeyPort, "COM3"}, {slot::KeyLine, "RTS"}, {slot::SoundChannel, "RightTone"}});
  // T is a single dash, so the key stays down long enough for the shutdown to fall in the middle
  // of it.
  rig.type("TTTT");
  // Into the first dash.
  rig.timer.runUntil([&] { return rig.ports.level("COM3", SerialLine::Rts); }, 5000);
  // runUntil() also returns when its 5000 ms limit passes, so the key is checked before going on.
  ASSERT_TRUE(rig.ports.level("COM3", SerialLine::Rts));

  rig.station->shutDown();
  EXPECT_FALSE(rig.ports.isOpen("COM3"));
  EXPECT_FALSE(rig.audio.running());
  EXPECT_FALSE(rig.station->receiveShared().receiveEnabled.load());
  // Nothing is keyed once it has shut down, however long the timer runs.
  rig.ports.clearEvents();
  // With a 60 ms dot, four dashes and three letter gaps take about 4 * 180 + 3 * 180 = 1260 ms, so
  // 2000 ms is enough for any character still being sent to show up.
  rig.timer.advance(2000);
  EXPECT_TRUE(rig.ports.lineEvents().empty());
}

}  // namespace
}  // namespace sparkwheel

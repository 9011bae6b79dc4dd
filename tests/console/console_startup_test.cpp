// The console's start-up: the first initial update prepares it and applies nothing unless the
// program was started with a file; every later one applies the document, the console doing
// its macros, the panes' font and the focus around the station's share.
#include <gtest/gtest.h>

#include "console/ids.h"
#include "console/support/console_rig.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;

constexpr platform::Colour kBlack{0, 0, 0};
constexpr platform::Colour kRed{255, 0, 0};
const std::string kMissingDevice =
    "Can't find Sound Device [Gone].\r\n Pls select correct Sound Device before the file open.";

TEST(ConsoleStartUp, WithNoFileItIsPreparedAndAppliesNothing) {
  ConsoleRig rig;
  rig.clipboard.setText("left from before");
  rig.start();
  CSparkwheelView& view = *rig.view;

  EXPECT_TRUE(view.oneTimeInitDone());
  EXPECT_FALSE(view.document().settingsApplied());
  EXPECT_EQ(rig.c.receivePane.text(), "RX> ");
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
  EXPECT_EQ(rig.form.focused(), ids::kTransmitPane);
  EXPECT_EQ(rig.form.fits(), 1);
  EXPECT_EQ(rig.form.paneFonts(), std::vector<double>{15});
  EXPECT_EQ(rig.clipboard.text(), "");
  EXPECT_EQ(rig.form.visible(ids::kHighScaleLabel), true);
  EXPECT_EQ(rig.form.visible(ids::kLowScaleLabel), false);
  const auto speedLook = rig.form.sliderLook(ids::kTransmitSpeedSlider);
  ASSERT_TRUE(speedLook);
  EXPECT_EQ(speedLook->tickEvery, 2);
  EXPECT_EQ(speedLook->pageSize, 5);
  const auto volumeLook = rig.form.sliderLook(ids::kInputVolumeSlider);
  ASSERT_TRUE(volumeLook);
  EXPECT_EQ(volumeLook->selectionMin, 6);
  EXPECT_EQ(volumeLook->selectionMax, 6);
  EXPECT_DOUBLE_EQ(view.dpiScaleX(), 1.0);
  for (int k = 1; k <= kMacroCount; ++k) {
    EXPECT_EQ(rig.macroLabels[k - 1].text(), k == 12 ? "Auto CQ" : "macro" + std::to_string(k));
    EXPECT_EQ(rig.form.labelColour(ids::kFirstMacroLabel + k - 1), kBlack);
  }
  // The keying timer runs; nothing a settings file has to ask for does.
  EXPECT_EQ(rig.timer.armedCount(), 1);
  EXPECT_EQ(view.station().keyingEngine().armedPeriodMs(), 57);
  EXPECT_TRUE(rig.ports.events().empty());
  EXPECT_FALSE(rig.audio.deviceOpen());
  EXPECT_TRUE(rig.messages().empty());

  // A setting changed on the untitled document asks for no save.
  rig.c.transmitSpeedSlider.setPosition(20);
  view.onScroll({ids::kTransmitSpeedSlider});
  EXPECT_EQ(view.document().slotText(slot::TxSpeed), "20");
  EXPECT_FALSE(view.document().isModified());
}

TEST(ConsoleStartUp, AFileNamedOnTheCommandLineIsAppliedAtOnce) {
  ConsoleRig rig;
  const std::string path =
      rig.writeSettings("station.spwl", {{slot::MacroText1, "CQ CQ DE <MyCall> K"},
                                         {slot::MacroLabel1, "CQ"},
                                         {slot::MacroColour1, "4"},
                                         {slot::MacroLabel12, "CQ auto"},
                                         {slot::MacroColour12, "9"},
                                         {slot::MacroColour1 + 1, "red"},
                                         {slot::KeyPort, "COM3"},
                                         {slot::OptionFlags, "NLNNN1123NN5001218HNNA"},
                                         {slot::TxSpeed, "20"}});
  rig.start(path);
  CSparkwheelView& view = *rig.view;

  EXPECT_TRUE(view.document().settingsApplied());
  EXPECT_FALSE(view.document().isModified());
  EXPECT_EQ(view.station().settingsFileTitle(), " (station.spwl)");
  EXPECT_TRUE(rig.ports.isOpen("COM3"));
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 20);

  EXPECT_EQ(view.macro(1).text, "CQ CQ DE <MyCall> K");
  EXPECT_EQ(view.macro(1).caption, "CQ");
  EXPECT_EQ(rig.macroLabels[0].text(), "CQ");
  EXPECT_EQ(view.macro(1).colourIndex, 4);
  EXPECT_EQ(rig.form.labelColour(ids::kFirstMacroLabel), kRed);
  EXPECT_EQ(view.macro(12).caption, "CQ auto");
  EXPECT_EQ(rig.macroLabels[11].text(), "CQ auto");
  // Colour indexes that name no colour of the palette are not set.
  EXPECT_EQ(view.macro(12).colourIndex, 0);
  EXPECT_EQ(view.macro(2).colourIndex, 0);
  EXPECT_EQ(rig.form.labelColour(ids::kAutoCqLabel), kBlack);
  EXPECT_EQ(rig.macroLabels[1].text(), "macro2");

  // The option string's large font, after the start-up's normal one.
  EXPECT_EQ(rig.form.paneFonts(), (std::vector<double>{15, 19}));
  // The speed slider takes the focus with its step, then the transmit pane does (twice: the
  // apply's last step and the focus rule at the end of the update).
  EXPECT_EQ(rig.form.focusRequests(),
            (std::vector<int>{ids::kTransmitSpeedSlider, ids::kTransmitPane, ids::kTransmitPane}));
}

TEST(ConsoleStartUp, FileNewAfterAFileAppliesNothingButChangesNowMarkTheDocument) {
  ConsoleRig rig;
  rig.start();
  rig.open(rig.writeSettings("a.spwl", {{slot::MacroText1, "TEST"}, {slot::MacroLabel1, "T"}}));
  ASSERT_EQ(rig.view->macro(1).text, "TEST");

  rig.form.clearFocusRequests();
  rig.fileNew();
  CSparkwheelView& view = *rig.view;
  EXPECT_TRUE(view.document().settingsApplied());
  EXPECT_EQ(view.station().settingsFileTitle(), "");
  // What the first file set stays: an empty document sets nothing.
  EXPECT_EQ(view.macro(1).text, "TEST");
  EXPECT_EQ(rig.macroLabels[0].text(), "T");
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");

  rig.c.transmitSpeedSlider.setPosition(18);
  view.onScroll({ids::kTransmitSpeedSlider});
  EXPECT_TRUE(view.document().isModified());
}

TEST(ConsoleStartUp, AMissingSoundDeviceStopsTheApplyAfterTheMacrosAndThePort) {
  ConsoleRig rig;
  rig.start();
  rig.form.clearFocusRequests();
  rig.open(rig.writeSettings("a.spwl", {{slot::MacroText1 + 2, "TEST"},
                                        {slot::MacroLabel1 + 2, "T"},
                                        {slot::KeyPort, "COM4"},
                                        {slot::SoundDevice, "Gone"},
                                        {slot::NoiseFilter, "NoiseON1"},
                                        {slot::OptionFlags, "NSNNN1123NN5001218HNNA"},
                                        {slot::TxSpeed, "20"}}));
  CSparkwheelView& view = *rig.view;

  EXPECT_EQ(rig.messages(), std::vector<std::string>{kMissingDevice});
  EXPECT_EQ(view.macro(3).text, "TEST");
  EXPECT_EQ(rig.macroLabels[2].text(), "T");
  EXPECT_TRUE(rig.ports.isOpen("COM4"));
  // Slots 40 to 52: none applied.
  EXPECT_FALSE(rig.c.nr1.checked());
  EXPECT_EQ(rig.c.transmitSpeedSlider.position(), 15);
  EXPECT_EQ(rig.form.paneFonts(), std::vector<double>{15});
  EXPECT_EQ(view.station().optionString(), OptionString::kDefault);
  // Only the focus rule at the end of the update moves the focus.
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});
  EXPECT_TRUE(view.document().settingsApplied());
  EXPECT_FALSE(rig.audio.deviceOpen());
}

TEST(ConsoleStartUp, ATransmitSpeedOutsideTheScaleIsTheDefaultStep) {
  struct Case {
    std::string value;
    int step;
  };
  for (const Case& c : {Case{"40", 15}, Case{"-1", 15}, Case{"32", 15}, Case{"0", 0},
                        Case{"31", 31}, Case{"x", 15}}) {
    SCOPED_TRACE(c.value);
    ConsoleRig rig;
    rig.start();
    rig.c.transmitSpeedSlider.setPosition(3);
    rig.form.clearFocusRequests();
    rig.open(rig.writeSettings("a.spwl", {{slot::TxSpeed, c.value}}));
    EXPECT_EQ(rig.c.transmitSpeedSlider.position(), c.step);
    EXPECT_EQ(rig.view->station().keyingState().txSpeedStep.load(), c.step);
    EXPECT_EQ(rig.form.focusRequests().front(), ids::kTransmitSpeedSlider);
  }
}

TEST(ConsoleStartUp, AnUnchangedOptionStringChangesNeitherTheFontNorThePanes) {
  ConsoleRig rig;
  rig.start();
  const std::string small = "NSNNN1123NN5001218HNNA";
  rig.open(rig.writeSettings("a.spwl", {{slot::OptionFlags, small}}));
  EXPECT_EQ(rig.form.paneFonts(), (std::vector<double>{15, 12}));

  rig.c.receivePane.setCaret(-1);
  rig.c.receivePane.insert("CQ DE JA1ABC");
  rig.open(rig.writeSettings("b.spwl", {{slot::OptionFlags, small}}));
  EXPECT_EQ(rig.form.paneFonts(), (std::vector<double>{15, 12}));
  EXPECT_EQ(rig.c.receivePane.text(), "RX> CQ DE JA1ABC");

  // A changed one is applied: its font, and both panes start again.
  rig.open(rig.writeSettings("c.spwl", {{slot::OptionFlags, "NMNNN1123NN5001218HNNA"}}));
  EXPECT_EQ(rig.form.paneFonts(), (std::vector<double>{15, 12, 15}));
  EXPECT_EQ(rig.c.receivePane.text(), "RX> ");
}

}  // namespace
}  // namespace sparkwheel

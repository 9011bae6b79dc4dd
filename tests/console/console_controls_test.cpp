// The operator on the console: clicks on the two displays against the reference layout, the
// sliders, the sound-device box, the focus rule with its triggers, the menu commands and the
// Help documents.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "console/ids.h"
#include "console/reference_layout.h"
#include "console/support/console_rig.h"
#include "receive/frequency_table.h"
#include "receive/signal_chain.h"
#include "receive/speed_scale.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;
using Kind = DisplayClick::Kind;

// --- the reference layout ------------------------------------------------------------------

TEST(ReferenceLayout, AtNinetySixDpiTheReferencePixelsAreUsedWhateverTheWindowSize) {
  // The client size 2000 x 900 would give about 1.84 and 2.4 against the 1085 x 375 reference, so
  // a scale of exactly 1.0 shows that the size is ignored at this dpi.
  const ReferenceScale s = referenceScale(1.0, 1.0, 2000, 900);
  EXPECT_DOUBLE_EQ(s.sx, 1.0);
  EXPECT_DOUBLE_EQ(s.sy, 1.0);
  const ReferenceScale hi = referenceScale(1.5, 1.5, 1627, 562);
  // Above 96 dpi the scale comes from the client size and not from the 1.5 itself: 1627 / 1085 is
  // 1.4995 and 562 / 375 is 1.4987.
  EXPECT_DOUBLE_EQ(hi.sx, 1627 / 1085.0);
  EXPECT_DOUBLE_EQ(hi.sy, 562 / 375.0);
  // Bounds are rounded to the nearest pixel: 33 * 1.4987 is 49.46 and becomes 49, while 128 *
  // 1.4987 is 191.83 and becomes 192. Cutting the fraction off would put the lower bound at 191
  // and turn the click at y 191 from a threshold of -90 into no hit.
  EXPECT_EQ(scaleBound(33, hi.sy), 49);
  EXPECT_EQ(scaleBound(128, hi.sy), 192);
}

// One click and what it must hit. The scale shown before the click matters for the spectrum, where
// it decides which bin a segment stands for. The expected scale afterwards is compared for tone
// hits only, so the other rows leave it at its default.
struct ClickCase {
  const char* name;
  double dpiScale;
  int x, y;
  ToneRange shown;
  Kind kind;
  int value;  // the threshold, or the bin
  ToneRange after = ToneRange::High;
};

class DisplayClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(DisplayClicks, HitTheDisplaysAtTheirBounds) {
  const ClickCase& c = GetParam();
  // The same client size goes in for both dpi values. It has no effect on the rows at 1.0, and
  // gives the 1.5 rows their scaled bounds.
  const ReferenceScale s = referenceScale(c.dpiScale, c.dpiScale, 1627, 562);
  const DisplayClick click = displayClickAt(c.x, c.y, s, c.shown);
  EXPECT_EQ(click.kind, c.kind);
  // The threshold and the bin are compared only for the kind of hit that sets them; the 0 in a row
  // that expects no hit is a filler.
  if (c.kind == Kind::Threshold) {
    EXPECT_EQ(click.threshold, c.value);
  }
  if (c.kind == Kind::Tone) {
    EXPECT_EQ(click.bin, c.value);
    EXPECT_EQ(click.range, c.after);
  }
}

// Short names that keep the rows of the table on one line; they stand for the scale before the
// click and, at the end of a tone row, the scale after it.
constexpr ToneRange H = ToneRange::High, L = ToneRange::Low;

// A bin is the segment plus the scale's first bin, 16 on the high scale and 8 on the low one: high
// segment 9 is bin 25, low segment 19 is bin 27. Those two change the scale, while bin 26 stays on
// the scale it was picked from, as high segment 10 or as low segment 18. For the level, y 80 lies
// 47 pixels below the band's top and reads -45, and y 127 lies 94 below it and reads -90.
INSTANTIATE_TEST_SUITE_P(
    ReferenceLayout, DisplayClicks,
    ::testing::Values(
        // 96 dpi: the band is 33 < y < 128, the level meter 177 < x < 353, the spectrum
        // 419 <= x <= 594.
        ClickCase{"Level", 1.0, 250, 80, H, Kind::Threshold, -45},
        ClickCase{"LevelTop", 1.0, 250, 34, H, Kind::Threshold, 0},
        ClickCase{"LevelBottom", 1.0, 250, 127, H, Kind::Threshold, -90},
        ClickCase{"OnTheBandsTopEdge", 1.0, 250, 33, H, Kind::None, 0},
        ClickCase{"OnTheBandsBottomEdge", 1.0, 250, 128, H, Kind::None, 0},
        ClickCase{"OnTheLevelsLeftEdge", 1.0, 177, 80, H, Kind::None, 0},
        ClickCase{"InsideTheLevelsLeftEdge", 1.0, 178, 80, H, Kind::Threshold, -45},
        ClickCase{"OnTheLevelsRightEdge", 1.0, 353, 80, H, Kind::None, 0},
        ClickCase{"BetweenTheDisplays", 1.0, 400, 80, H, Kind::None, 0},
        ClickCase{"SpectrumLeftEdgeHigh", 1.0, 419, 80, H, Kind::Tone, 16, L},
        ClickCase{"SpectrumLeftEdgeLow", 1.0, 419, 80, L, Kind::Tone, 8, L},
        ClickCase{"SpectrumRightEdgeHigh", 1.0, 594, 80, H, Kind::Tone, 44, H},
        ClickCase{"LeftOfTheSpectrum", 1.0, 418, 80, H, Kind::None, 0},
        ClickCase{"RightOfTheSpectrum", 1.0, 595, 80, H, Kind::None, 0},
        ClickCase{"HighSegment9TurnsLow", 1.0, 472, 80, H, Kind::Tone, 25, L},
        ClickCase{"HighSegment10StaysHigh", 1.0, 478, 80, H, Kind::Tone, 26, H},
        ClickCase{"LowSegment18StaysLow", 1.0, 534, 80, L, Kind::Tone, 26, L},
        ClickCase{"LowSegment19TurnsHigh", 1.0, 535, 80, L, Kind::Tone, 27, H},
        ClickCase{"LowSegment26TurnsHigh", 1.0, 578, 80, L, Kind::Tone, 34, H},
        // 144 dpi, client 1627 x 562: the band is 49 < y < 192, the level meter
        // 265 < x < 529, the spectrum 628 <= x <= 891; the threshold is read over 141 pixels
        // from 49.
        ClickCase{"HiDpiBandTop", 1.5, 400, 49, H, Kind::None, 0},
        ClickCase{"HiDpiInsideBandTop", 1.5, 400, 50, H, Kind::Threshold, 0},
        ClickCase{"HiDpiBandBottom", 1.5, 400, 192, H, Kind::None, 0},
        ClickCase{"HiDpiInsideBandBottom", 1.5, 400, 191, H, Kind::Threshold, -90},
        ClickCase{"HiDpiLevel", 1.5, 400, 120, H, Kind::Threshold, -45},
        ClickCase{"HiDpiLevelLeftEdge", 1.5, 265, 120, H, Kind::None, 0},
        ClickCase{"HiDpiLevelRightEdge", 1.5, 529, 120, H, Kind::None, 0},
        ClickCase{"HiDpiInsideLevelRightEdge", 1.5, 528, 120, H, Kind::Threshold, -45},
        ClickCase{"HiDpiSpectrumLeftEdge", 1.5, 628, 120, H, Kind::Tone, 16, L},
        ClickCase{"HiDpiLeftOfTheSpectrum", 1.5, 627, 120, H, Kind::None, 0},
        ClickCase{"HiDpiSpectrumRightEdge", 1.5, 891, 120, H, Kind::Tone, 44, H},
        ClickCase{"HiDpiRightOfTheSpectrum", 1.5, 892, 120, H, Kind::None, 0},
        // At 96 dpi the reference x 422 starts segment 1; at 144 dpi it is at 633.
        ClickCase{"HiDpiSegment0", 1.5, 632, 120, L, Kind::Tone, 8, L},
        ClickCase{"HiDpiSegment1", 1.5, 633, 120, L, Kind::Tone, 9, L}),
    [](const auto& row) { return std::string(row.param.name); });

// --- display clicks on the console ---------------------------------------------------------

TEST(ConsoleClicks, TheLevelMeterSetsTheThresholdAndTheSpectrumTheTone) {
  ConsoleRig rig{LogicalDpi{144, 144}};
  rig.start();
  CSparkwheelView& view = *rig.view;
  // The size has to be known before the first click, because at 144 dpi the bounds of the displays
  // are worked out from it.
  view.onResize(1627, 562);
  ToneLevel& tone = view.station().toneLevel();
  // The box is ticked and its handler called as two steps, since the handler gets the new state as
  // an argument. The assertion then makes sure that the automatic threshold is on, so that finding
  // it off below is the work of the click.
  rig.c.thresholdAuto.setChecked(true);
  view.onCheckBoxClicked(ids::kThresholdAutoBox, true);
  ASSERT_TRUE(tone.thresholdAuto());

  // Starting the console asks for the focus too, so the list is emptied to leave only the request
  // made by the click.
  rig.form.clearFocusRequests();
  // The point is inside the level meter, 71 pixels below the band's top at 49; 71 of 141 pixels on
  // a range of 90 is 45.3, which reads as -45.
  view.onMouse({MouseAction::ButtonDown, MouseButton::Left, 400, 120});
  EXPECT_EQ(tone.threshold(), -45);
  EXPECT_FALSE(tone.thresholdAuto());
  EXPECT_EQ(rig.c.thresholdLabel.text(), "Threshold -45db");
  // The slot holds the bare number, while the label adds its words and the unit.
  EXPECT_EQ(view.document().slotText(slot::Threshold), "-45");
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});

  // On the high scale the lowest segment picks bin 16 and turns to the low scale; the same
  // point then picks bin 8 there.
  view.onMouse({MouseAction::ButtonDown, MouseButton::Left, 630, 120});
  // At this size x 628 to 632 is segment 0, so the click at 630 gives 16 + 0.
  EXPECT_EQ(tone.toneBin(), 16);
  EXPECT_EQ(tone.toneRange(), ToneRange::Low);
  EXPECT_EQ(rig.form.visible(ids::kLowScaleLabel), true);
  EXPECT_EQ(rig.form.visible(ids::kHighScaleLabel), false);
  // The document stores the tone as the name of its frequency and not as the bin number.
  EXPECT_EQ(view.document().slotText(slot::ToneFrequency), frequencyName(16));
  view.onMouse({MouseAction::ButtonDown, MouseButton::Left, 630, 120});
  // The first click left the low scale showing, so segment 0 now means 8 + 0, and this bin keeps
  // the low scale.
  EXPECT_EQ(tone.toneBin(), 8);
  EXPECT_EQ(tone.toneRange(), ToneRange::Low);
  EXPECT_EQ(rig.c.toneLabel.text(), std::string(frequencyName(8)) + "Hz");
}

TEST(ConsoleClicks, AClickElsewhereOnlyHandsTheFocusBack) {
  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  // The whole document is compared as text, so a change to any slot it writes out would show, not
  // just one to the threshold or the tone.
  const std::string before = view.document().serialize();
  rig.form.clearFocusRequests();
  view.onMouse({MouseAction::ButtonDown, MouseButton::Left, 400, 80});  // between the displays
  view.onMouse({MouseAction::ButtonDown, MouseButton::Left, 250, 20});  // above the band
  EXPECT_EQ(view.document().serialize(), before);
  EXPECT_EQ(view.station().toneLevel().threshold(), -45);
  // Each of the two clicks makes its own request, even though the pane was already asked to take
  // the focus by the first.
  EXPECT_EQ(rig.form.focusRequests(), (std::vector<int>{ids::kTransmitPane, ids::kTransmitPane}));
  // Only a left button down is a click; the right button's release opens the Edit menu.
  view.onMouse({MouseAction::ButtonUp, MouseButton::Left, 250, 80});
  view.onMouse({MouseAction::ButtonDown, MouseButton::Right, 250, 80});
  EXPECT_EQ(view.station().toneLevel().threshold(), -45);
  EXPECT_TRUE(rig.form.editMenus().empty());
  // The menu is asked for at the point where the button was released.
  view.onMouse({MouseAction::ButtonUp, MouseButton::Right, 250, 80});
  EXPECT_EQ(rig.form.editMenus(), (std::vector<std::pair<int, int>>{{250, 80}}));
}

// --- sliders and the sound-device box ------------------------------------------------------

TEST(ConsoleSliders, EachSliderReachesItsPartOfTheStation) {
  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  Station& station = view.station();

  rig.form.clearFocusRequests();
  // The scroll event names only the slider, so the position must be set on the control before the
  // view is told.
  rig.c.transmitSpeedSlider.setPosition(20);
  view.onScroll({ids::kTransmitSpeedSlider});
  EXPECT_EQ(station.keyingState().txSpeedStep.load(), 20);
  // The step takes two forms: the label shows the speed worked out from it in characters per
  // minute, and the slot below keeps the step itself, so that it can be put back on the slider.
  EXPECT_EQ(rig.c.transmitSpeedLabel.text(), SpeedScale::speedText(SpeedScale::charsPerMinute(20)));
  EXPECT_EQ(view.document().slotText(slot::TxSpeed), "20");
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});

  // The receive slider takes the speed by hand: "Auto" goes off; nothing is stored.
  ASSERT_TRUE(rig.c.autoSpeed.checked());
  // The snapshot is taken after the transmit slider has stored its step, so the comparison below
  // covers the receive slider alone.
  const std::string before = view.document().serialize();
  rig.c.receiveSpeedSlider.setPosition(10);
  view.onScroll({ids::kReceiveSpeedSlider});
  EXPECT_FALSE(rig.c.autoSpeed.checked());
  EXPECT_FALSE(station.decoder().autoSpeed());
  EXPECT_EQ(station.decoder().receiveStep(), 10);
  EXPECT_EQ(view.document().serialize(), before);

  rig.c.inputVolume.setPosition(9);
  view.onScroll({ids::kInputVolumeSlider});
  // The slot keeps the slider's position, while the signal chain gets the gain that belongs to
  // that position.
  EXPECT_EQ(view.document().slotText(slot::InputVolume), "9");
  EXPECT_DOUBLE_EQ(station.signalChain().analysisGain(), inputGainForPosition(9));
  // Neither the receive nor the volume slider moves the focus.
  EXPECT_EQ(rig.form.focusRequests(), std::vector<int>{ids::kTransmitPane});
}

TEST(ConsoleSoundDevice, TheChosenDeviceIsStoredAndTheFirstAsNoName) {
  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  rig.c.soundDevices.setCurrentIndex(1);
  view.onComboSelection(ids::kSoundDeviceCombo);
  EXPECT_EQ(view.document().slotText(slot::SoundDevice), "USB Audio CODEC");
  EXPECT_TRUE(view.station().soundCapture().useChosenDevice());
  // Going back to the first entry must empty the slot again; otherwise the name stored a moment
  // ago would still select the other device.
  rig.c.soundDevices.setCurrentIndex(0);
  view.onComboSelection(ids::kSoundDeviceCombo);
  EXPECT_EQ(view.document().slotText(slot::SoundDevice), "");
  EXPECT_FALSE(view.station().soundCapture().useChosenDevice());
  // The choice waits for the next apply: capture is not started.
  EXPECT_FALSE(rig.audio.deviceOpen());
}

// --- the focus rule ------------------------------------------------------------------------

TEST(ConsoleFocusRule, TheHoldFollowsTheTransmitPaneAndTheQsoFields) {
  // The steps run in order on one console, so a row that expects the hold to stay as it was
  // depends on the row before it.
  struct Step {
    FocusEvent event;
    bool hold;
  };
  // The call and name fields hold while they have the focus and release when they lose it. The
  // transmit pane sets the hold both on gaining and on losing the focus, and the QTH field clears
  // it both ways. The other controls leave it alone: the noise box keeps a hold that is set, and
  // the sound-device box keeps one that is clear.
  const std::vector<Step> steps{
      {{ids::kHisCallEdit, true}, true},       {{ids::kHisCallEdit, false}, false},
      {{ids::kTransmitPane, true}, true},      {{ids::kHisQthEdit, true}, false},
      {{ids::kHisNameEdit, true}, true},       {{ids::kHisNameEdit, false}, false},
      {{ids::kTransmitPane, false}, true},     {{ids::kHisQthEdit, false}, false},
      {{ids::kHisNameEdit, true}, true},       {{ids::kNr1Box, true}, true},
      {{ids::kReceivePane, false}, true},      {{ids::kHisQthEdit, false}, false},
      {{ids::kSoundDeviceCombo, true}, false},
  };
  ConsoleRig rig;
  for (const Step& s : steps) {
    rig.view->onFocus(s.event);
    EXPECT_EQ(rig.view->focusHold(), s.hold) << s.event.controlId << " " << s.event.gained;
  }
}

TEST(ConsoleFocusRule, EveryTriggerHandsTheFocusToTheTransmitPaneUnlessHeld) {
  // An action of the operator, and whether it should send the focus to the transmit pane while
  // nothing holds it.
  struct Trigger {
    const char* name;
    std::function<void(CSparkwheelView&)> act;
    bool applies;
  };
  const std::vector<Trigger> triggers{
      {"LeftClick",
       [](auto& v) {
         // The point 5, 5 is outside both displays, so the click changes no setting and only the
         // focus rule is left to answer it.
         v.onMouse({MouseAction::ButtonDown, MouseButton::Left, 5, 5});
       },
       true},
      {"TransmitSpeed", [](auto& v) { v.onScroll({ids::kTransmitSpeedSlider}); }, true},
      {"AutoSpeed", [](auto& v) { v.onCheckBoxClicked(ids::kAutoSpeedBox, false); }, true},
      {"Nr1", [](auto& v) { v.onCheckBoxClicked(ids::kNr1Box, true); }, true},
      {"Nr2", [](auto& v) { v.onCheckBoxClicked(ids::kNr2Box, false); }, true},
      {"Qrm", [](auto& v) { v.onCheckBoxClicked(ids::kQrmBox, true); }, true},
      {"TxEdit", [](auto& v) { v.onCheckBoxClicked(ids::kTxEditBox, true); }, true},
      {"ToneAuto", [](auto& v) { v.onCheckBoxClicked(ids::kToneAutoBox, true); }, true},
      {"ThresholdAuto", [](auto& v) { v.onCheckBoxClicked(ids::kThresholdAutoBox, true); }, true},
      {"RxClear", [](auto& v) { v.onButtonClicked(ids::kRxClearButton); }, true},
      {"TxClear", [](auto& v) { v.onButtonClicked(ids::kTxClearButton); }, true},
      {"RxEqualsTx", [](auto& v) { v.onButtonClicked(ids::kRxEqualsTxButton); }, true},
      {"ReceiveSpeed", [](auto& v) { v.onScroll({ids::kReceiveSpeedSlider}); }, false},
      {"InputVolume", [](auto& v) { v.onScroll({ids::kInputVolumeSlider}); }, false},
      {"SoundDevice", [](auto& v) { v.onComboSelection(ids::kSoundDeviceCombo); }, false},
      {"RightButton",
       [](auto& v) {
         v.onMouse({MouseAction::ButtonUp, MouseButton::Right, 5, 5});
       },
       false},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    // Every trigger gets a fresh console, so boxes, speeds and text changed by one cannot affect
    // the next.
    ConsoleRig rig;
    rig.start();
    // Either event of the QTH field clears the hold, which gives the first half a known state
    // whatever the start-up left behind.
    rig.view->onFocus({ids::kHisQthEdit, true});  // clear
    rig.form.clearFocusRequests();
    t.act(*rig.view);
    // The whole list is compared, so a trigger that asks twice fails as well as one that does not
    // ask.
    EXPECT_EQ(rig.form.focusRequests(),
              t.applies ? std::vector<int>{ids::kTransmitPane} : std::vector<int>{});

    rig.view->onFocus({ids::kHisCallEdit, true});  // held
    rig.form.clearFocusRequests();
    // The same action runs again on the same console, this time with the call field holding the
    // focus, and must make no request at all.
    t.act(*rig.view);
    EXPECT_TRUE(rig.form.focusRequests().empty());
  }
}

TEST(ConsoleCheckBoxes, EachBoxReachesItsPartOfTheStation) {
  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  Station& station = view.station();
  view.onCheckBoxClicked(ids::kTxEditBox, true);
  EXPECT_TRUE(station.keyingState().txEditPause.load());
  view.onCheckBoxClicked(ids::kToneAutoBox, true);
  EXPECT_TRUE(station.toneLevel().toneAuto());
  view.onCheckBoxClicked(ids::kQrmBox, true);
  EXPECT_TRUE(station.signalChain().qrmOn());
  view.onCheckBoxClicked(ids::kAutoSpeedBox, false);
  EXPECT_FALSE(station.decoder().autoSpeed());
  // A caret of -1 is the end of the text, which puts the typed letters after the prompt. Clearing
  // removes them and leaves the prompt standing.
  rig.c.transmitPane.setCaret(-1);
  rig.c.transmitPane.insert("CQ");
  view.onButtonClicked(ids::kTxClearButton);
  EXPECT_EQ(rig.c.transmitPane.text(), "TX> ");
}

// --- menu commands and Help ----------------------------------------------------------------

TEST(ConsoleCommands, CommAndKeyCtrlNameTheirPortAndLine) {
  EXPECT_EQ(keyPortOfCommand(ids::kCom1), "COM1");
  EXPECT_EQ(keyPortOfCommand(ids::kCom8), "COM8");
  EXPECT_EQ(keyPortOfCommand(ids::kCom9), "COM9");
  EXPECT_EQ(keyPortOfCommand(ids::kCom15), "COM15");
  EXPECT_EQ(keyPortOfCommand(ids::kKyrolink), "KYROL");
  // The port commands are two separate runs, COM1 to COM8 and COM9 to COM15. The id just before
  // COM9 belongs to neither, so it must give an empty name and not COM8.
  EXPECT_EQ(keyPortOfCommand(ids::kCom9 - 1), "");
  // A key-line command names no port and a port command no line; the empty answer is how the two
  // lookups tell them apart.
  EXPECT_EQ(keyPortOfCommand(ids::kKeyLineRts), "");
  EXPECT_EQ(keyLineOfCommand(ids::kKeyLineRts), "RTS");
  EXPECT_EQ(keyLineOfCommand(ids::kKeyLineDtr), "DTR");
  EXPECT_EQ(keyLineOfCommand(ids::kCom1), "");

  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  // Ids within a run are consecutive, so the first plus 2 is COM3.
  EXPECT_TRUE(view.onCommand(ids::kCom1 + 2));
  EXPECT_TRUE(rig.ports.isOpen("COM3"));
  EXPECT_TRUE(view.commandChecked(ids::kCom1 + 2));
  EXPECT_FALSE(view.commandChecked(ids::kCom1));
  // The line is changed while the port is open, and the label then shows both choices together.
  EXPECT_TRUE(view.onCommand(ids::kKeyLineDtr));
  EXPECT_TRUE(view.commandChecked(ids::kKeyLineDtr));
  EXPECT_FALSE(view.commandChecked(ids::kKeyLineRts));
  EXPECT_EQ(rig.c.portLabel.text(), "COM3 DTR");
  // False means that the view has not handled the command.
  EXPECT_FALSE(view.onCommand(ids::kOption));
  EXPECT_FALSE(view.onCommand(ids::kAppAbout));
}

TEST(ConsoleHelp, OpensItsDocumentsOrSaysWhichCannotBeOpened) {
  ConsoleRig rig;
  rig.start();
  CSparkwheelView& view = *rig.view;
  // The file is created in the rig's own folder, which is where the view looks for its Help
  // documents.
  const std::string readme = rig.folder.file("readme.html");
  std::ofstream(readme) << "<p>readme</p>";

  EXPECT_TRUE(view.onCommand(ids::kHelpReadme));
  EXPECT_EQ(rig.shell.opened(), std::vector<std::string>{readme});
  EXPECT_TRUE(rig.messages().empty());

  // The manual is not there: the desktop is not asked.
  EXPECT_TRUE(view.onCommand(ids::kHelpManual));
  EXPECT_EQ(rig.shell.opened().size(), 1u);
  EXPECT_EQ(rig.messages(), std::vector<std::string>{std::string(kManualFailedMessage)});

  // Here the file exists but the desktop refuses to open it, the second way to fail. The manual's
  // message is still in the list, so only the last one is compared.
  rig.shell.refuse(true);
  view.onCommand(ids::kHelpReadme);
  EXPECT_EQ(rig.messages().back(), kReadmeFailedMessage);
}

}  // namespace
}  // namespace sparkwheel

/*
 * Keeps the form's controls as one table in dialog units and converts those units to pixels. The
 * table is built once, on first use, and shared by every later call, whether it is walked in full
 * or searched by id. Controls and the whole form go through the same outward rounding, while font
 * sizes round to the nearest pixel. The order of the entries matters, because the form creates its
 * widgets in that order.
 */
#include "app/form_layout.h"

#include <cmath>

#include "console/ids.h"

namespace sparkwheel::app {

namespace {

using K = ControlKind;

// Captions are string views, so whatever is put here must outlive the table; the string literals
// do. An entry with id 0 cannot be looked up later.
std::vector<ControlSpec> makeControls() {
  std::vector<ControlSpec> c = {
      // Decoration first, so the controls drawn over a group box stay on top of it.
      {0, K::GroupBox, "Speed control", {7, 7, 69, 82}},
      {0, K::GroupBox, "CW Gain level", {79, 7, 133, 82}},
      {0, K::GroupBox, "Signal Tone(FFT)", {214, 7, 137, 82}},
      {0, K::GroupBox, "Input vol.", {7, 89, 69, 28}},
      {0, K::GroupBox, "TX control", {79, 89, 68, 28}},
      {0, K::GroupBox, "Filter", {150, 89, 104, 28}},
      {0, K::GroupBox, "Center Freq.", {257, 89, 94, 28}},
      {ids::kHisCallGroup, K::GroupBox, "HisCall (F1)", {7, 118, 77, 28}},
      {0, K::GroupBox, "HisName (F2)", {87, 118, 78, 28}},
      {ids::kHisQthGroup, K::GroupBox, "HisQTH (F3)", {168, 118, 78, 28}},
      {0, K::GroupBox, "HisRST(F4)", {249, 118, 49, 28}},
      {0, K::GroupBox, "MyRST(F5)", {302, 118, 49, 28}},
      {0, K::GroupBox, "Greeting", {97, 147, 49, 27}},
      {0, K::GroupBox, "Sound device", {150, 147, 201, 27}},
      {0, K::Text, "[RX]", {34, 17, 0, 0}},
      {0, K::Text, "[TX]", {34, 52, 0, 0}},
      {0, K::Text, "S", {19, 20, 0, 0}},
      {0, K::Text, "S(F10)", {10, 54, 0, 0}},
      {0, K::Text, "F", {63, 19, 0, 0}},
      {0, K::Text, "F(F11)", {52, 54, 0, 0}},
      {0, K::Text, "0", {83, 18, 0, 0}},
      {0, K::Text, "-45db", {81, 42, 0, 0}},
      {0, K::Text, "-90db", {80, 68, 0, 0}},
      {0, K::Text, "0", {220, 18, 0, 0}},
      {0, K::Text, "-45db", {215, 42, 0, 0}},
      {0, K::Text, "-90db", {215, 68, 0, 0}},
      {0, K::Text, "\xE2\x86\x92 t", {190, 75, 0, 0}},

      {ids::kReceiveSpeedSlider, K::Slider, "", {14, 27, 54, 14}},
      {ids::kAutoSpeedBox, K::CheckBox, "Auto", {15, 41, 28, 10}},
      {ids::kReceiveSpeedLabel, K::Text, "100/Min.", {42, 42, 30, 8}},
      {ids::kTransmitSpeedSlider, K::Slider, "", {15, 62, 54, 14}},
      {ids::kRxEqualsTxButton, K::Button, "RX=TX", {15, 77, 25, 11}},
      {ids::kTransmitSpeedLabel, K::Text, "100/Min.", {42, 78, 31, 8}},
      {ids::kLevelDisplay, K::Display, "", {101, 19, 101, 55}},
      {ids::kThresholdLabel, K::Text, "Threshold -45db", {100, 77, 55, 8}},
      {ids::kThresholdAutoBox, K::CheckBox, "Auto", {158, 76, 27, 9}},
      {ids::kSpectrumDisplay, K::Display, "", {239, 19, 101, 55}},
      {ids::kLowScaleLabel, K::Text, "172 258 345 431 517 603 689 775", {233, 75, 113, 9}},
      {ids::kHighScaleLabel, K::Text, "345 431 517 603 689 775 861 948", {233, 75, 116, 8}},
      {ids::kInputVolumeSlider, K::Slider, "", {14, 100, 54, 14}},
      {ids::kPortLabel, K::CentredText, "COM1 RTS", {83, 102, 47, 9}},
      {ids::kNr1Box, K::CheckBox, "NR1", {158, 102, 24, 9}},
      {ids::kNr2Box, K::CheckBox, "NR2", {190, 102, 24, 9}},
      {ids::kQrmBox, K::CheckBox, "QRM", {222, 102, 26, 9}},
      {ids::kToneLabel, K::Text, "603Hz", {268, 102, 21, 8}},
      {ids::kToneAutoBox, K::CheckBox, "Auto", {309, 101, 28, 9}},
      {ids::kHisCallEdit, K::UpperCaseEdit, "", {13, 129, 68, 13}},
      {ids::kHisNameEdit, K::Edit, "", {91, 129, 71, 13}},
      {ids::kHisQthEdit, K::Edit, "", {173, 129, 71, 13}},
      {ids::kHisRstCombo, K::EditableCombo, "", {256, 129, 37, 12}},
      {ids::kMyRstCombo, K::EditableCombo, "", {308, 129, 37, 12}},
      {ids::kClearButton, K::MultiLineButton, "Clear (Esc)", {7, 150, 28, 25}},
      {ids::kQsoButton, K::MultiLineButton, "QSO (F6)", {37, 150, 28, 25}},
      {ids::kSaveButton, K::MultiLineButton, "SAVE (F7)", {67, 150, 28, 25}},
      {ids::kGreetingCombo, K::DropDownList, "", {104, 157, 37, 12}},
      {ids::kSoundDeviceCombo, K::DropDownList, "", {156, 158, 190, 12}},
  };
  // The macro labels: two rows of six, 56 x 14 units each.
  static constexpr std::string_view kCaptions[12] = {"macro1", "macro2",  "macro3",  "macro4",
                                                     "macro5", "macro6",  "macro7",  "macro8",
                                                     "macro9", "macro10", "macro11", "Auto CQ"};
  // Listed rather than computed: the first five columns are 58 units apart, but the sixth starts
  // at 296, not 297.
  static constexpr int kColumns[6] = {7, 65, 123, 181, 239, 296};
  for (int k = 0; k < 12; ++k) {
    // The twelve ids must be consecutive from kFirstMacroLabel, as the form widget reaches the
    // labels by the same sum. For k = 7 the label is "macro8", at column 65 of the lower row, y
    // 193.
    c.push_back({ids::kFirstMacroLabel + k,
                 K::CentredText,
                 kCaptions[k],
                 {kColumns[k % 6], k < 6 ? 177 : 193, 56, 14}});
  }
  // Appended after the macro labels, so the panes and their buttons also come later in the focus
  // order.
  c.push_back({ids::kReceivePane, K::ReceivePane, "", {358, 7, 254, 109}});
  c.push_back({ids::kTransmitPane, K::TransmitPane, "", {358, 116, 254, 73}});
  c.push_back({ids::kRxClearButton, K::Button, "RX Clear ", {362, 191, 54, 16}});
  c.push_back({ids::kTxClearButton, K::Button, "TX Clear ", {422, 191, 52, 16}});
  c.push_back({ids::kTxEditBox, K::CheckBox, "TX Edit (F9)", {507, 191, 54, 14}});
  c.push_back({ids::kTransferEdit, K::HiddenEdit, "", {204, 15, 6, 12}});
  return c;
}

// The small tolerance absorbs floating-point error: a product of 20.9999999999 that stands for 21
// gives 21, where a plain floor would move the edge out to 20.
int outwardLow(double v) {
  return static_cast<int>(std::floor(v + 1e-9));
}
// The mirror case: 35.0000000001 gives 35 and not 36.
int outwardHigh(double v) {
  return static_cast<int>(std::ceil(v - 1e-9));
}

}  // namespace

const std::vector<ControlSpec>& formControls() {
  // A function-local static is initialised once, even with several threads, and is not changed
  // afterwards, so references and pointers into it stay valid until the program's statics are
  // destroyed.
  static const std::vector<ControlSpec> controls = makeControls();
  return controls;
}

const ControlSpec* findControl(int id) {
  // Many decorations share id 0; without this test the search would return the first of them, the
  // "Speed control" box.
  if (id == 0) return nullptr;
  for (const ControlSpec& spec : formControls()) {
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

// The right and bottom edges are scaled from the sum of position and size, not from a rounded
// size. At scale 1, {7, 7, 69, 82} gives left 12 (12.25), top 12, right 133 and bottom 156
// (155.75), so 121 x 144 pixels. A zero size can still give one pixel: x 34 is 59.5, hence 59 to
// 60, which is why the form sizes such texts by their caption.
PixelRect toPixels(const DialogRect& rect, double scaleX, double scaleY) {
  const double fx = kPixelsPerUnit * scaleX;
  const double fy = kPixelsPerUnit * scaleY;
  return {outwardLow(rect.x * fx), outwardLow(rect.y * fy), outwardHigh((rect.x + rect.width) * fx),
          outwardHigh((rect.y + rect.height) * fy)};
}

PixelRect formPixels(double scaleX, double scaleY) {
  // With the origin at 0, right and bottom equal the width and height; 214 units are 374.5 pixels
  // and round up to 375.
  return toPixels({0, 0, kFormWidthUnits, kFormHeightUnits}, scaleX, scaleY);
}

int pointsToPixels(double points, double scale) {
  // At scale 1, 8 points are 10.67 and become 11 pixels; 15 points are exactly 20.
  return static_cast<int>(std::lround(points * 96.0 / 72.0 * scale));
}

}  // namespace sparkwheel::app

// The console form's layout: every control of the form with its id, kind, caption and place
// in dialog units, and the conversion to pixels. The form widget builds itself from this
// table, and the console's mouse hit tests assume the places it gives.
#pragma once

#include <string_view>
#include <vector>

namespace sparkwheel::app {

enum class ControlKind {
  Slider,  // a horizontal slider with ticks
  CheckBox,
  Text,         // a static text
  CentredText,  // a static text, centred (the port readout, the macro labels)
  Button,
  MultiLineButton,
  Display,  // a framed drawing surface (level meter, spectrum)
  GroupBox,
  Edit,           // a single-line edit
  UpperCaseEdit,  // a single-line edit that takes capitals only
  EditableCombo,  // a drop-down with a text the operator may type
  DropDownList,   // a drop-down list
  ReceivePane,    // the read-only rich text of what was received and sent
  TransmitPane,   // the multi-line, capitals-only text that is sent
  HiddenEdit,     // an edit that is never shown
};

// A rectangle in dialog units: x, y, width, height. A text without a width takes the room
// its caption needs.
struct DialogRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ControlSpec {
  int id = 0;  // 0 for decoration without an id
  ControlKind kind = ControlKind::Text;
  std::string_view caption;
  DialogRect rect;
};

// The form in dialog units, and the pixels of one dialog unit at 96 dots per inch.
inline constexpr int kFormWidthUnits = 620;
inline constexpr int kFormHeightUnits = 214;
inline constexpr double kPixelsPerUnit = 1.75;

// The face and size of the form's own text, and of the two panes at start.
inline constexpr std::string_view kFormFace = "Meiryo UI";
inline constexpr double kFormPoints = 8;
inline constexpr std::string_view kPaneFace = "MS Gothic";
inline constexpr double kPanePoints = 15;

// Every control of the form, in the order the form creates them (which is also the order the
// keyboard focus moves through them).
const std::vector<ControlSpec>& formControls();
// The entry of a control id; null when the form has none.
const ControlSpec* findControl(int id);

// A pixel rectangle: left, top and the exclusive right and bottom.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The pixels a rectangle of dialog units covers at a screen scale (logical dpi / 96): the
// edges go outwards to whole pixels, so a control covers every pixel its units touch.
PixelRect toPixels(const DialogRect& rect, double scaleX, double scaleY);
// The form's own size in pixels at a scale (1085 x 375 at 96 dpi).
PixelRect formPixels(double scaleX, double scaleY);

// A point size as pixels at a scale: points are 1/72 inch, and a scale of 1 is 96 dpi.
int pointsToPixels(double points, double scale);

}  // namespace sparkwheel::app

// What the console asks of the form it lives on, beyond the controls the core writes: the
// keyboard focus, which controls are shown, label colours, the panes' font, the sliders' look,
// the screen's resolution and the main window around the form. The application implements it
// on its widgets; the tests implement it in memory. Every call comes on the UI thread or
// inside a request the UI dispatcher serves.
#pragma once

#include <string>
#include <string_view>

#include "platform/controls.h"

namespace sparkwheel {

class CMacro;

// The status bar's message while it shows nothing else: at start and when the mouse leaves
// the macro labels.
inline constexpr std::string_view kIdleStatusText = "Ready";

// Logical pixels per inch of the screen the form is on.
struct LogicalDpi {
  double x = 96.0;
  double y = 96.0;
};

// The main window's rectangle in screen pixels (right and bottom are edges, not sizes).
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Tick marks, steps and the marked range of a slider. An empty selection (min > max) marks
// nothing.
struct SliderLook {
  int tickEvery = 1;
  int pageSize = 1;
  int lineSize = 1;
  int selectionMin = 0;
  int selectionMax = -1;
};

class ConsoleForm {
 public:
  virtual ~ConsoleForm() = default;
  // Gives the keyboard focus to a control of the form, by its id.
  virtual void setFocus(int controlId) = 0;
  // The caret after the last character of an edit field.
  virtual void caretToEnd(int controlId) = 0;
  virtual void setVisible(int controlId, bool visible) = 0;
  // The text colour of a static control (the macro labels); it is redrawn at once.
  virtual void setLabelColour(int controlId, platform::Colour colour) = 0;
  // The font of the receive and the transmit pane, in points; the face is the form's.
  virtual void setPaneFont(double points) = 0;
  virtual void setSliderLook(int controlId, const SliderLook& look) = 0;
  virtual LogicalDpi logicalDpi() const = 0;
  // Lays the main frame out again and shrinks it to fit the form, never enlarging it.
  virtual void fitFrameToForm() = 0;
  virtual WindowRect mainWindowRect() const = 0;
  // The main window's caption.
  virtual void setMainTitle(const std::string& title) = 0;
  // The "Edit" popup (Cut, Copy, Paste) at a client point of the form; its commands act on
  // the control that has the focus.
  virtual void showEditMenu(int x, int y) = 0;
  // Enables or disables a control of the form (the macro labels show it greyed).
  virtual void setControlEnabled(int controlId, bool enabled) = 0;
  // The main window's status bar message (its first pane), repainted at once.
  virtual void setStatusText(const std::string& text) = 0;
  // Asks for one hover report (onMouse with Hover) once the mouse rests on the form, and a
  // leave report (Leave) when it leaves the form; false when the platform cannot report them.
  virtual bool trackHoverAndLeave() = 0;
  // Runs the macro editor as a modal dialog over the main window; true when it ended with OK.
  virtual bool runMacroEditor(CMacro& editor) = 0;
};

}  // namespace sparkwheel

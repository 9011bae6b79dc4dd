// The console's own input events: what the window toolkit reports, reduced to what the
// console's handlers read. The application translates its toolkit's events into these, so the
// handlers run the same under a test as on the desktop. Positions are client pixels of the
// console form, origin at its top left.
#pragma once

namespace sparkwheel {

enum class MouseButton { None, Left, Right };
enum class MouseAction { ButtonDown, ButtonUp, Move, Hover, Leave };

struct MouseEvent {
  MouseAction action = MouseAction::ButtonDown;
  MouseButton button = MouseButton::None;
  int x = 0, y = 0;
};

// The keys the console's commands are bound to; every other key is Other.
enum class Key {
  Other,
  Backspace,
  Delete,
  Enter,
  Shift,
  Control,
  Escape,
  PageUp,
  PageDown,
  Down,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct KeyEvent {
  // A system key is one pressed with Alt, or F10, which the desktop gives the menu bar.
  enum class Kind { Down, Up, SystemDown, SystemUp };
  Kind kind = Kind::Down;
  Key key = Key::Other;
  bool autoRepeat = false;
};

// A control of the form gained or lost the keyboard focus.
struct FocusEvent {
  int controlId = 0;
  bool gained = false;
};

// A window timer of the console went off.
struct TimerEvent {
  int id = 0;
};

// The operator moved a slider (by mouse or keyboard); the slider already holds its new
// position. The core's own moves of a slider are not scroll events.
struct ScrollEvent {
  int controlId = 0;
};

}  // namespace sparkwheel

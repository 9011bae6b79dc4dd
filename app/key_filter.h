// The console's look at every key of the form before the control it is addressed to: an
// event filter on the application, for the key presses and releases of every control of the
// console form, translated into the console's KeyEvent. A key the console takes (F10) goes no
// further: neither the control, nor the window's shortcuts, nor the menu bar see it.
//
// The console sees a press before the window's accelerators are tried (at the toolkit's
// shortcut check, or at the press when none came first) and each press once, although the
// toolkit hands a key that the control leaves to every parent in turn. A press after which
// the console moved the focus still goes to the control it was pressed in, as it would on the
// console's home platform, not to the control that has the focus now.
//
// F10 is the Windows menu key and reaches the console there as a system key. Here it is a
// plain key, which desktops bind to the menu bar; the console gives it its own meaning and
// keeps it from the window while a console control has the focus. What the window manager
// grabs before any program sees it (Ctrl+F1 ... Ctrl+F4 switching desktops on some
// desktops, Alt+F10 maximising on others) cannot be taken back by the program.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "console/input_events.h"

class QKeyEvent;

namespace sparkwheel::app {

// The console's key message of a toolkit key event. A press with Alt held, F10 and the Alt
// key itself are system keys, as the console's tables expect. None for a release that the
// keyboard's auto-repeat made: a held key repeats its press only, as the console expects,
// while the X server sends a release before every repeated press.
std::optional<KeyEvent> consoleKeyEvent(const QKeyEvent& event);

class KeyFilter final : public QObject {
 public:
  // Returns true when the console took the key.
  using Console = std::function<bool(const KeyEvent&)>;

  // Installs itself on the application for the keys of `form`'s controls; removes itself
  // when destroyed.
  KeyFilter(QWidget& form, Console console);
  ~KeyFilter() override;
  KeyFilter(const KeyFilter&) = delete;
  KeyFilter& operator=(const KeyFilter&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A key event of a control of the form, at its first stop (the control with the focus).
  bool isFormKey(QObject* watched) const;
  bool toConsole(const QKeyEvent& event);

  QPointer<QWidget> form_;
  Console console_;
  int overrideKey_ = 0;               // the key of the last shortcut check, until its press comes
  QPointer<QWidget> overrideTarget_;  // the control it was pressed in
  bool overrideTaken_ = false;        // the console took it there
};

}  // namespace sparkwheel::app

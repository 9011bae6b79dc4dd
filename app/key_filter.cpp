#include "app/key_filter.h"

#include <QApplication>
#include <QKeyEvent>

namespace sparkwheel::app {

namespace {

Key keyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace:
      return Key::Backspace;
    case Qt::Key_Delete:
      return Key::Delete;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::Enter;
    case Qt::Key_Shift:
      return Key::Shift;
    case Qt::Key_Control:
      return Key::Control;
    case Qt::Key_Escape:
      return Key::Escape;
    case Qt::Key_PageUp:
      return Key::PageUp;
    case Qt::Key_PageDown:
      return Key::PageDown;
    case Qt::Key_Down:
      return Key::Down;
    default:
      break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + (qtKey - Qt::Key_F1));
  }
  return Key::Other;
}

}  // namespace

std::optional<KeyEvent> consoleKeyEvent(const QKeyEvent& event) {
  const bool release = event.type() == QEvent::KeyRelease;
  if (release && event.isAutoRepeat()) return std::nullopt;
  const bool system = (event.modifiers() & Qt::AltModifier) || event.key() == Qt::Key_Alt ||
                      event.key() == Qt::Key_F10;
  KeyEvent e;
  e.kind = system ? (release ? KeyEvent::Kind::SystemUp : KeyEvent::Kind::SystemDown)
                  : (release ? KeyEvent::Kind::Up : KeyEvent::Kind::Down);
  e.key = keyOf(event.key());
  e.autoRepeat = event.isAutoRepeat();
  return e;
}

KeyFilter::KeyFilter(QWidget& form, Console console) : form_(&form), console_(std::move(console)) {
  qApp->installEventFilter(this);
}

KeyFilter::~KeyFilter() {
  if (qApp) qApp->removeEventFilter(this);
}

bool KeyFilter::isFormKey(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !form_) return false;
  // A key the control leaves goes on to its parents, and the filter sees every step: the
  // console's look is at the first, the control with the focus. Popups and dialogs are
  // windows of their own and not the form's.
  if (widget != QApplication::focusWidget()) return false;
  return widget == form_ || form_->isAncestorOf(widget);
}

bool KeyFilter::toConsole(const QKeyEvent& event) {
  const std::optional<KeyEvent> key = consoleKeyEvent(event);
  return key && console_ && console_(*key);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
    return false;
  }
  if (!isFormKey(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    // The console acts now, before any accelerator: an accelerator that matches takes the
    // press, and no press would follow. A key the console took is accepted here, so that no
    // shortcut is tried, and its press is swallowed below.
    overrideKey_ = key->key();
    overrideTarget_ = qobject_cast<QWidget*>(watched);
    overrideTaken_ = toConsole(*key);
    if (overrideTaken_) {
      key->accept();
      return true;
    }
    return false;
  }
  if (type == QEvent::KeyPress && overrideKey_ != 0 && overrideKey_ == key->key()) {
    overrideKey_ = 0;
    if (overrideTaken_) return true;
    QWidget* const target = overrideTarget_;
    overrideTarget_ = nullptr;
    if (target && target != watched) {
      // The console moved the focus (Enter to the transmit pane, F1 to the call field): the
      // window hands the press to the new focus, but it is the control's it was pressed in,
      // or Enter in a field would break the transmit pane's line.
      QKeyEvent press(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                      key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                      key->isAutoRepeat(), static_cast<quint16>(key->count()));
      QCoreApplication::sendEvent(target, &press);
      return true;
    }
    return false;
  }
  overrideKey_ = 0;
  const bool taken = toConsole(*key);
  // The console takes F10's press; its release, which changes nothing for the console, is
  // kept from the window too, so that nothing down the line sees half a menu key.
  return taken || (type == QEvent::KeyRelease && key->key() == Qt::Key_F10);
}

}  // namespace sparkwheel::app

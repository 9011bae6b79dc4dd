#include "app/keyboard_locks.h"

#include <QGuiApplication>

#if !defined(SPARKWHEEL_NO_XKB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (None, Bool, Status, ...) come last, after every Qt header.
#include <X11/XKBlib.h>
#define SPARKWHEEL_HAVE_XKB 1
#endif

namespace sparkwheel::app {

std::optional<KeyboardLocks> keyboardLocks() {
#ifdef SPARKWHEEL_HAVE_XKB
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  unsigned state = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
  // The core keyboard's indicators in their usual order: Caps Lock, Num Lock, Scroll Lock.
  KeyboardLocks locks;
  locks.caps = (state & 1u) != 0;
  locks.num = (state & 2u) != 0;
  locks.scroll = (state & 4u) != 0;
  return locks;
#else
  return std::nullopt;
#endif
}

}  // namespace sparkwheel::app

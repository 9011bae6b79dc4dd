/*
 * Passes UTF-8 text to and from the desktop clipboard through Qt, converting at each call and
 * keeping no copy; a QGuiApplication must exist first.
 */
#include "platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/qt_controls.h"

namespace sparkwheel::platform::qt {

std::string QtClipboard::text() const {
  return toUtf8(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void QtClipboard::setText(std::string_view text) {
  QGuiApplication::clipboard()->setText(toQString(text), QClipboard::Clipboard);
}

void QtClipboard::clear() {
  QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

}  // namespace sparkwheel::platform::qt

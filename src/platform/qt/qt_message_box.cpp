#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/qt/qt_controls.h"

namespace sparkwheel::platform::qt {

QtMessageBox::QtMessageBox(UiDispatcher& ui, QWidget* parent)
    : ui_(ui), parent_(parent), uiThread_(QThread::currentThread()) {}

bool QtMessageBox::onUiThread() const {
  return QThread::currentThread() == uiThread_;
}

MessageResult QtMessageBox::dismissed(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageResult::Ok;
    case MessageButtons::YesNo:
      return MessageResult::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
      break;
  }
  return MessageResult::Cancel;
}

MessageResult QtMessageBox::show(std::string_view text, std::string_view caption, MessageIcon icon,
                                 MessageButtons buttons) {
  // The UI thread shows its own boxes even during shut-down, when the dispatcher refuses work.
  if (onUiThread()) return run(text, caption, icon, buttons);
  MessageResult result = dismissed(buttons);
  ui_.invokeSync([&] { result = run(text, caption, icon, buttons); });
  return result;
}

MessageResult QtMessageBox::run(std::string_view text, std::string_view caption, MessageIcon icon,
                                MessageButtons buttons) {
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::None:
      break;
    case MessageIcon::Error:
      qtIcon = QMessageBox::Critical;
      break;
    case MessageIcon::Warning:
      qtIcon = QMessageBox::Warning;
      break;
    case MessageIcon::Information:
      qtIcon = QMessageBox::Information;
      break;
    case MessageIcon::Question:
      qtIcon = QMessageBox::Question;
      break;
  }
  QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
  switch (buttons) {
    case MessageButtons::Ok:
      break;
    case MessageButtons::OkCancel:
      qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case MessageButtons::YesNo:
      qtButtons = QMessageBox::Yes | QMessageBox::No;
      break;
    case MessageButtons::YesNoCancel:
      qtButtons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  QMessageBox box(qtIcon, toQString(caption), toQString(text), qtButtons, parent_);
  box.setTextFormat(Qt::PlainText);  // "<CALL>" in a message is text, not markup
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MessageResult::Ok;
    case QMessageBox::Cancel:
      return MessageResult::Cancel;
    case QMessageBox::Yes:
      return MessageResult::Yes;
    case QMessageBox::No:
      return MessageResult::No;
    default:
      return dismissed(buttons);
  }
}

void QtMessageBox::beep() {
  if (onUiThread()) {
    QApplication::beep();
    return;
  }
  ui_.post([] { QApplication::beep(); });
}

}  // namespace sparkwheel::platform::qt

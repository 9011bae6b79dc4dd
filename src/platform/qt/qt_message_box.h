// Modal message boxes on QMessageBox, and the desktop's beep.
//
// show() may be called from any thread. On the UI thread the box runs at once; from another
// thread it is carried over through the UI dispatcher, and the caller waits until the
// operator has answered. Once the dispatcher is shut down a box asked for by another thread
// is not shown, and show() answers as if the operator had dismissed it (Escape).
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"

namespace sparkwheel::platform::qt {

class QtMessageBox final : public MessageBox {
 public:
  // parent: the window the boxes are modal to (may be null). Created on the UI thread.
  QtMessageBox(UiDispatcher& ui, QWidget* parent);
  MessageResult show(std::string_view text, std::string_view caption = "Sparkwheel",
                     MessageIcon icon = MessageIcon::None,
                     MessageButtons buttons = MessageButtons::Ok) override;
  void beep() override;

  // The answer of a box the operator dismissed without choosing.
  static MessageResult dismissed(MessageButtons buttons);

 private:
  bool onUiThread() const;
  MessageResult run(std::string_view text, std::string_view caption, MessageIcon icon,
                    MessageButtons buttons);

  UiDispatcher& ui_;
  QPointer<QWidget> parent_;
  QThread* uiThread_;
};

}  // namespace sparkwheel::platform::qt

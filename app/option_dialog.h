// "Option Set" as widgets: every control of the dialog with its number and caption, placed in
// dialog units like the console form. The widgets only forward the operator's actions to the
// COption they show and then show it again; the rules are COption's.
#pragma once

#include <QDialog>
#include <map>

#include "console/option_dialog.h"

namespace sparkwheel::app {

class OptionDialog final : public QDialog {
 public:
  static constexpr const char* kTitle = "Option Set";

  // scale: the screen's logical dots per inch / 96.
  OptionDialog(COption& model, double scale, QWidget* parent = nullptr);

  // A control by its number; null for a number the dialog has none of.
  QWidget* control(int id) const;
  template <typename T>
  T* controlAs(int id) const {
    return qobject_cast<T*>(control(id));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build(double scale);
  // Every control from the model, without reporting back to it.
  void showModel();

  COption& model_;
  std::map<int, QWidget*> controls_;
  std::map<QObject*, int> focusIds_;  // the widgets whose focus the model follows
};

// Shows the dialog modally over a window of the program.
class QtOptionDialogRunner final : public OptionDialogRunner {
 public:
  explicit QtOptionDialogRunner(QWidget* parent) : parent_(parent) {}
  bool runModal(COption& dialog) override;

 private:
  QWidget* parent_;
};

}  // namespace sparkwheel::app

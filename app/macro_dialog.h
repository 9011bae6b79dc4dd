// The macro editor's dialog, "Edit macro": its controls as widgets at their places in dialog
// units, scaled as the console form is, the caption edit drawn in the caption's colour. The
// editing rules are CMacro's; the dialog binds its widgets for it and forwards what the
// operator does.
#pragma once

#include <QDialog>
#include <map>
#include <memory>

#include "console/macro_editor.h"

namespace sparkwheel::app {

class MacroDialog final : public QDialog, public MacroEditorWindow {
 public:
  // The dialog's size in dialog units.
  static constexpr int kWidthUnits = 318, kHeightUnits = 121;

  // Opens on the editor (its onInitDialog runs here); scaleX, scaleY as the console form's.
  MacroDialog(CMacro& editor, double scaleX, double scaleY, QWidget* parent = nullptr);
  ~MacroDialog() override;

  void setCaptionColour(platform::Colour colour) override;
  void focusText() override;

  // A control by its id (1, 2, 1000, 1029 ... 1033, 1057); null for any other.
  QWidget* control(int id) const;

  struct Parts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CMacro& editor_;
  std::map<int, QWidget*> controls_;
  std::unique_ptr<Parts> parts_;
  // A list's edit is losing the focus: what the toolkit reports as chosen meanwhile is not.
  bool leavingList_ = false;
};

// Runs the editor in a MacroDialog, modally over `parent`; true when it ended with OK.
bool runMacroDialog(CMacro& editor, double scaleX, double scaleY, QWidget* parent);

}  // namespace sparkwheel::app

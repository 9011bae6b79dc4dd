// The about box: the program's icon, name and version, one line about it, and OK.
#pragma once

#include <QDialog>

namespace sparkwheel::app {

class AboutBox final : public QDialog {
 public:
  static constexpr const char* kVersionLine = "Sparkwheel, Version 16.0.0";
  static constexpr const char* kSecondLine = "Morse (CW) station console for Linux";
  explicit AboutBox(QWidget* parent);
};

// The program's icon (the installed SVG, compiled into the program).
QIcon programIcon();

}  // namespace sparkwheel::app

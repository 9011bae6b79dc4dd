// The console form: every control of the form's layout table as a widget at its place, the
// group boxes and texts around them, in the form's faces. It holds no console logic: it
// reports the operator's mouse on its surface, its size and the focus of the fields that the
// focus rule watches, and the console binding decides what they mean.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "app/form_layout.h"
#include "platform/qt/qt_drawing_surface.h"

class QMenu;

namespace sparkwheel::app {

struct FormMouse {
  enum class Kind { LeftDown, LeftUp, RightDown, RightUp, Move, Leave } kind = Kind::Move;
  int x = 0, y = 0;  // in pixels of the form
};

class FormWidget final : public QWidget {
 public:
  // scaleX, scaleY: the screen's logical dots per inch / 96, which the layout and the faces
  // are scaled by.
  FormWidget(double scaleX, double scaleY, QWidget* parent = nullptr);
  ~FormWidget() override;

  // The form's own size: the layout's, whatever room the window gives it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  // The widget of a control id (group boxes 1063 and 1066 included); null when none.
  QWidget* control(int id) const;
  template <typename W>
  W* controlAs(int id) const {
    return dynamic_cast<W*>(control(id));
  }
  // The id of a control widget; 0 for the decoration and widgets of no control.
  int idOf(const QWidget* widget) const;
  // The decoration (group boxes and texts without an id), in the layout's order.
  const std::vector<QWidget*>& decoration() const { return decoration_; }

  platform::qt::QtDrawingSurface& levelDisplay() { return *level_; }
  platform::qt::QtDrawingSurface& spectrumDisplay() { return *spectrum_; }

  // The text colour of a static text (the macro labels), redrawn at once.
  void setTextColour(int id, QColor colour);
  // A slider's ticks and steps, and the range it marks (none when min > max).
  void setSliderLook(int id, int tickEvery, int pageSize, int lineSize, int selectionMin,
                     int selectionMax);
  // Both panes in the pane face at a point size (12, 15 or 19; 15 at start).
  void setPaneFontPoints(double points);
  const QFont& formFont() const { return formFont_; }

  // What the form reports. Mouse positions are the form's pixels; a press on a control that
  // takes the mouse itself (a button, an edit) is the control's, not the form's.
  std::function<void(const FormMouse&)> onMouse;
  std::function<void(int width, int height)> onResize;
  // A field the focus rule or the QSO fields watch (1029, 1030, 1031, 1036, 1037) gained or
  // lost the focus.
  std::function<void(int id, bool gained)> onFocus;
  // The "Edit" popup at a point of the form; the frame sets it (it owns the menu).
  std::function<void(const QPoint& global)> onContextMenu;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* makeWidget(const ControlSpec& spec);
  QFont face(std::string_view family, double points) const;

  const double scaleX_, scaleY_;
  QFont formFont_;
  std::map<int, QWidget*> controls_;
  std::vector<QWidget*> decoration_;
  std::unique_ptr<platform::qt::QtDrawingSurface> level_, spectrum_;
};

}  // namespace sparkwheel::app

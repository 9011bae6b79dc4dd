// A display's drawing surface on Qt: a widget that shows an image, drawn from any thread.
//
// The level meter and the spectrum are drawn by the capture thread, which must never wait on
// the UI thread. Every drawing operation paints into a back image that only the drawing
// thread touches; end() publishes it as the frame to show (a reference-counted copy, no pixel
// is copied) and asks the widget for a repaint through the event queue. paintEvent shows the
// last published frame, so a repaint never shows half a drawing, and neither side holds the
// lock for more than a pointer swap. A new widget size is taken on when the next drawing
// starts, so the UI thread never waits for the drawing thread either.
//
// Operations outside a begin()/end() bracket are published one by one. Rectangles exclude
// their right and bottom edges; coordinates are in pixels of the widget.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/controls.h"

namespace sparkwheel::platform::qt {

class QtDrawingSurface final : public DrawingSurface {
 public:
  // The surface makes its widget as a child of parent; the parent owns the widget, and the
  // widget must outlive the drawing (the console stops its capture thread before the form
  // goes). width and height give the first image size, until the widget is laid out.
  QtDrawingSurface(QWidget* parent, int width, int height);
  ~QtDrawingSurface() override;
  QtDrawingSurface(const QtDrawingSurface&) = delete;
  QtDrawingSurface& operator=(const QtDrawingSurface&) = delete;

  int width() const override;
  int height() const override;
  void begin() override;
  void end() override;
  void fillRect(int left, int top, int right, int bottom, Colour colour) override;
  void line(int x0, int y0, int x1, int y1, Colour colour, int penWidth, PenStyle style) override;

  QWidget* widget() const;
  // The frame the widget shows now (for tests and screenshots).
  QImage frame() const;

 private:
  class View;
  void prepareLocked();  // drawing thread: takes on a new widget size before drawing
  void publishLocked();
  void resized(int width, int height);  // UI thread: the widget's new size

  View* widget_;            // the drawing thread's handle (the widget outlives the drawing)
  QPointer<QWidget> view_;  // the UI thread's, which knows when the form took the widget
  // The drawing thread's own: only it draws, so the lock is never contended by the UI.
  std::mutex drawMutex_;
  QImage back_;
  int depth_ = 0;  // begin() nesting
  // Held for a reference swap only, by both sides.
  mutable std::mutex frameMutex_;
  QImage front_;
  // The size the displays draw for: the widget's, taken on at the next drawing.
  std::atomic<int> width_, height_;
};

}  // namespace sparkwheel::platform::qt

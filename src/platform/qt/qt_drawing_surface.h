// A display's drawing surface on Qt: a widget that shows an image, drawn from any thread.
//
// The level meter and the spectrum are drawn by the capture thread, which must never wait on
// the UI thread. Three images, none shared between threads: the drawing thread draws into its
// own; end() copies the finished drawing into the ready frame and wakes the widget (a UiWake:
// the drawing thread calls nothing of Qt's event machinery); the widget asks for a repaint,
// and paintEvent swaps the ready frame into the one it shows.
// A repaint so never shows half a drawing, and the one lock both sides take is held for a
// copy of the pixels (drawing side) or a swap (UI side), never across a paint or a drawing.
// A new widget size is taken on when the next drawing starts, so the UI thread never waits
// for the drawing thread either.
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
  // UI thread: the frame the widget shows at its next paint (a copy, for tests and
  // screenshots).
  QImage frame();

 private:
  class View;
  void prepareLocked();  // drawing thread: takes on a new widget size before drawing
  void publishLocked();
  void resized(int width, int height);  // UI thread: the widget's new size
  const QImage& takeReady();            // UI thread: the frame to show now

  View* widget_;            // the drawing thread's handle (the widget outlives the drawing)
  QPointer<QWidget> view_;  // the UI thread's, which knows when the form took the widget
  // The drawing thread's own: only it draws, so the lock is never contended by the UI.
  std::mutex drawMutex_;
  QImage back_;
  int depth_ = 0;  // begin() nesting
  // The hand-over between the two threads.
  std::mutex frameMutex_;
  QImage ready_;
  bool fresh_ = false;  // ready_ holds a drawing the UI has not taken yet
  QImage shown_;        // UI thread only
  // The size the displays draw for: the widget's, taken on at the next drawing.
  std::atomic<int> width_, height_;
};

}  // namespace sparkwheel::platform::qt

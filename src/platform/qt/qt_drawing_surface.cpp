#include "platform/qt/qt_drawing_surface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <cstring>

#include "platform/qt/qt_ui_wake.h"

namespace sparkwheel::platform::qt {

class QtDrawingSurface::View final : public QWidget {
 public:
  View(QWidget* parent, QtDrawingSurface* surface)
      : QWidget(parent), surface_(surface), wake_([this] {
          repaintQueued_.store(false);
          update();
        }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void detach() { surface_ = nullptr; }
  // From the drawing thread, which so calls nothing of Qt's event machinery. One wake-up in
  // flight is enough.
  void requestRepaint() {
    if (!repaintQueued_.exchange(true)) wake_.wake();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    if (surface_) painter.drawImage(0, 0, surface_->takeReady());
  }
  void resizeEvent(QResizeEvent* event) override {
    if (surface_) surface_->resized(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
  }

 private:
  QtDrawingSurface* surface_;
  std::atomic<bool> repaintQueued_{false};
  UiWake wake_;
};

namespace {
QColor toQColor(Colour c) {
  return QColor(c.r, c.g, c.b);
}
}  // namespace

QtDrawingSurface::QtDrawingSurface(QWidget* parent, int width, int height)
    : widget_(new View(parent, this)), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  view_ = widget_;
  widget_->resize(width_, height_);
  back_ = QImage(width_, height_, QImage::Format_RGB32);
  back_.fill(Qt::black);
  ready_ = back_.copy();
  shown_ = back_.copy();
}

QtDrawingSurface::~QtDrawingSurface() {
  if (view_) widget_->detach();
}

QWidget* QtDrawingSurface::widget() const {
  return widget_;
}

int QtDrawingSurface::width() const {
  return width_.load(std::memory_order_relaxed);
}

int QtDrawingSurface::height() const {
  return height_.load(std::memory_order_relaxed);
}

void QtDrawingSurface::resized(int width, int height) {
  width_.store(std::max(width, 1), std::memory_order_relaxed);
  height_.store(std::max(height, 1), std::memory_order_relaxed);
}

void QtDrawingSurface::prepareLocked() {
  const int w = width_.load(std::memory_order_relaxed);
  const int h = height_.load(std::memory_order_relaxed);
  if (back_.width() == w && back_.height() == h) return;
  // Keep what was drawn where it still fits: a display that draws only what changed goes on
  // from there.
  QImage resized(w, h, QImage::Format_RGB32);
  resized.fill(Qt::black);
  QPainter(&resized).drawImage(0, 0, back_);
  back_ = resized;
}

void QtDrawingSurface::begin() {
  std::lock_guard lock(drawMutex_);
  if (depth_++ == 0) prepareLocked();
}

void QtDrawingSurface::end() {
  std::lock_guard lock(drawMutex_);
  if (depth_ == 0) return;
  if (--depth_ == 0) publishLocked();
}

void QtDrawingSurface::fillRect(int left, int top, int right, int bottom, Colour colour) {
  std::lock_guard lock(drawMutex_);
  if (depth_ == 0) prepareLocked();
  if (right > left && bottom > top)
    QPainter(&back_).fillRect(QRect(left, top, right - left, bottom - top), toQColor(colour));
  if (depth_ == 0) publishLocked();
}

void QtDrawingSurface::line(int x0, int y0, int x1, int y1, Colour colour, int penWidth,
                            PenStyle style) {
  std::lock_guard lock(drawMutex_);
  if (depth_ == 0) prepareLocked();
  {
    QPainter painter(&back_);
    QPen pen(toQColor(colour));
    pen.setWidth(std::max(penWidth, 1));
    pen.setStyle(style == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    painter.setPen(pen);
    painter.drawLine(x0, y0, x1, y1);
  }
  if (depth_ == 0) publishLocked();
}

void QtDrawingSurface::publishLocked() {
  {
    // Pixels, not a shared image: the image's reference count would tie the two threads
    // together in a way the thread checker cannot see.
    std::lock_guard lock(frameMutex_);
    if (ready_.size() == back_.size() && ready_.format() == back_.format()) {
      std::memcpy(ready_.bits(), back_.constBits(), static_cast<std::size_t>(back_.sizeInBytes()));
    } else {
      ready_ = back_.copy();
    }
    fresh_ = true;
  }
  widget_->requestRepaint();
}

const QImage& QtDrawingSurface::takeReady() {
  std::lock_guard lock(frameMutex_);
  if (fresh_) {
    shown_.swap(ready_);
    fresh_ = false;
  }
  return shown_;
}

QImage QtDrawingSurface::frame() {
  return takeReady().copy();
}

}  // namespace sparkwheel::platform::qt

// The displays' drawing surface: drawn from the capture thread, painted on the UI thread, and
// neither waits for the other; a repaint shows whole drawings only.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/qt/qt_drawing_surface.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform::qt {
namespace {

using namespace std::chrono_literals;
using sparkwheel::testing::processEventsUntil;

constexpr Colour kRed{255, 0, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kGreen{0, 255, 0};

QColor q(Colour c) {
  return QColor(c.r, c.g, c.b);
}

// What the widget paints now, through its own paint event.
QImage painted(QtDrawingSurface& surface) {
  return surface.widget()->grab().toImage();
}

// A one-shot signal between threads, with a bounded wait.
class Latch {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    wake_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, 30s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
};

// Two halves drawn one after the other: a repaint in between must show the whole last frame.
void drawFrame(DrawingSurface& s, Colour c) {
  s.begin();
  s.fillRect(0, 0, s.width(), s.height() / 2, c);
  s.fillRect(0, s.height() / 2, s.width(), s.height(), c);
  s.end();
}

class QtDrawingSurfaceTest : public ::testing::Test {
 protected:
  QtDrawingSurfaceTest() { window_.show(); }
  QWidget window_;
  QtDrawingSurface surface_{&window_, 40, 20};
};

TEST_F(QtDrawingSurfaceTest, ARepaintDuringADrawingShowsTheLastWholeDrawing) {
  drawFrame(surface_, kRed);
  Latch halfDrawn, painted1, done;
  std::thread capture([&] {
    surface_.begin();
    surface_.fillRect(0, 0, 40, 10, kBlue);
    halfDrawn.open();
    painted1.wait();
    surface_.fillRect(0, 10, 40, 20, kBlue);
    surface_.line(0, 19, 39, 19, kGreen, 1, PenStyle::Solid);
    surface_.end();
    done.open();
  });
  ASSERT_TRUE(halfDrawn.wait());
  const QImage middle = painted(surface_);
  painted1.open();
  ASSERT_TRUE(done.wait());
  capture.join();
  EXPECT_EQ(middle.pixelColor(5, 2), q(kRed));
  EXPECT_EQ(middle.pixelColor(5, 15), q(kRed));

  const QImage after = painted(surface_);
  EXPECT_EQ(after.pixelColor(5, 2), q(kBlue));
  EXPECT_EQ(after.pixelColor(5, 15), q(kBlue));
  EXPECT_EQ(after.pixelColor(20, 19), q(kGreen));
}

TEST_F(QtDrawingSurfaceTest, RectanglesLeaveOutTheirRightAndBottomEdgesAndLoneOperationsShow) {
  surface_.fillRect(0, 0, 40, 20, kRed);  // no begin/end: shown at once
  surface_.fillRect(2, 3, 5, 6, kBlue);
  const QImage image = painted(surface_);
  EXPECT_EQ(image.pixelColor(2, 3), q(kBlue));
  EXPECT_EQ(image.pixelColor(4, 5), q(kBlue));
  EXPECT_EQ(image.pixelColor(5, 5), q(kRed));
  EXPECT_EQ(image.pixelColor(4, 6), q(kRed));
  surface_.fillRect(10, 10, 10, 15, kBlue);  // empty, and reversed, rectangles draw nothing
  surface_.fillRect(12, 12, 11, 11, kBlue);
  EXPECT_EQ(painted(surface_).pixelColor(10, 11), q(kRed));
}

// The capture thread draws frame after frame whether or not the UI thread runs; the UI thread
// then paints while it goes on, and every paint shows a whole frame.
TEST_F(QtDrawingSurfaceTest, TheCaptureThreadNeverWaitsOnTheUiThread) {
  std::atomic<int> drawn{0};
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    for (int i = 0; !stop.load(); ++i) {
      drawFrame(surface_, i % 2 ? kBlue : kRed);
      ++drawn;
    }
  });
  // The UI thread runs no event while the first frames are drawn.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (drawn.load() < 100 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_GE(drawn.load(), 100) << "drawing waited for the UI thread";

  int torn = 0;
  for (int paint = 0; paint < 100; ++paint) {
    QCoreApplication::processEvents();
    const QImage image = painted(surface_);
    if (image.pixelColor(1, 1) != image.pixelColor(38, 18)) ++torn;
  }
  stop = true;
  capture.join();
  EXPECT_EQ(torn, 0) << "of 100 paints";
  // The widget shows the last frame once its repaint has run.
  std::thread([&] { drawFrame(surface_, kGreen); }).join();
  EXPECT_TRUE(
      processEventsUntil([&] { return painted(surface_).pixelColor(20, 15) == q(kGreen); }));
}

TEST_F(QtDrawingSurfaceTest, ANewWidgetSizeIsTakenOnAtTheNextDrawing) {
  drawFrame(surface_, kRed);
  surface_.widget()->resize(60, 30);
  EXPECT_EQ(surface_.width(), 60);
  EXPECT_EQ(surface_.height(), 30);
  EXPECT_EQ(surface_.frame().size(), QSize(40, 20));  // the last frame until the next drawing
  std::thread([&] { drawFrame(surface_, kBlue); }).join();
  EXPECT_EQ(surface_.frame().size(), QSize(60, 30));
  EXPECT_EQ(painted(surface_).pixelColor(55, 25), q(kBlue));
}

}  // namespace
}  // namespace sparkwheel::platform::qt

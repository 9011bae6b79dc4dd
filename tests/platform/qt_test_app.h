// The QApplication of a test program's Qt tests: made on the main thread before the first
// test (offscreen, so no display is needed) and destroyed after the last. Include it in the
// test file; listing the tests makes no application.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <thread>

namespace sparkwheel::testing {

class QtTestApplication final : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "sparkwheel-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

inline const bool kQtTestApplicationRegistered =
    (::testing::AddGlobalTestEnvironment(new QtTestApplication), true);

// Runs the UI thread's events until done() holds; false when the generous bound passed (only a
// hang or a lost event comes near it).
template <typename Predicate>
bool processEventsUntil(Predicate done,
                        std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace sparkwheel::testing

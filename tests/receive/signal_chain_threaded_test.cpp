// The capture thread runs blocks while the operator works the filter boxes, the gain and the
// two displays from the UI thread: every shared word is safe to change mid-run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/signal_chain.h"
#include "receive/support/signal_fakes.h"

namespace sparkwheel {
namespace {

using namespace platform::memory;
using test_support::RecordingSettings;
using test_support::RecordingTickSink;

// The signal chain alone on its controls: the race under test is between the operator's
// operations and the block analysis, and the rest of a station would only add noise to it.
TEST(SignalChainThreaded, OperatorChangesWhileBlocksAreAnalysed) {
  MemoryUiDispatcher ui;
  MemoryDrawingSurface spectrum{kSpectrumDisplayWidth, kSpectrumDisplayHeight};
  MemoryDrawingSurface level{kLevelDisplayWidth, kLevelDisplayHeight};
  MemoryLabel toneLabel, thresholdLabel;
  MemoryCheckBox nr1, nr2, qrm, toneAuto, thresholdAuto;
  MemoryTrackBar volume;
  RecordingSettings settings;
  RecordingTickSink sink;
  SignalChainControls c;
  c.tone = {&ui, &spectrum, &level, &toneLabel, &thresholdLabel, &toneAuto, &thresholdAuto, {}};
  c.nr1 = &nr1;
  c.nr2 = &nr2;
  c.qrm = &qrm;
  c.inputVolume = &volume;
  SignalChain chain(c, &settings, sink);
  chain.toneLevel().toneAutoClicked(true);
  chain.toneLevel().thresholdAutoClicked(true);

  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (int i = 0; i < kBlockFrames; ++i) {
    block[static_cast<std::size_t>(2 * i)] =
        static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * M_PI * 30 / 512.0 * i)));
  }

  constexpr int kBlocks = 60;
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int b = 0; b < kBlocks; ++b) chain.processBlock(block.data(), SoundChannel::Left);
    done.store(true);
  });

  // The UI thread keeps clicking until the capture thread has finished its blocks.
  int round = 0;
  while (!done.load()) {
    switch (round++ % 8) {
      case 0:
        chain.nr1Clicked(true);
        break;
      case 1:
        chain.qrmClicked(true);
        break;
      case 2:
        chain.inputVolumeMoved(1 + round % 11);
        break;
      case 3:
        chain.toneLevel().setThreshold(-30 - round % 40);
        break;
      case 4:
        chain.toneLevel().setToneBin(20 + round % 20, round % 2 ? ToneRange::Low : ToneRange::High);
        break;
      case 5:
        chain.toneLevel().toneAutoClicked(true);
        break;
      case 6:
        chain.nr2Clicked(true);
        break;
      default:
        chain.toneLevel().thresholdAutoClicked(round % 3 == 0);
        break;
    }
    if (round % 16 == 0) std::this_thread::yield();
  }
  capture.join();

  EXPECT_EQ(sink.levels.size(), static_cast<std::size_t>(kBlocks * kTicksPerBlock));
  for (std::size_t i = 0; i < sink.levels.size(); ++i) {
    ASSERT_GE(sink.levels[i], -90);
    ASSERT_LE(sink.levels[i], 0);
    ASSERT_GE(sink.thresholds[i], -90);
    ASSERT_LE(sink.thresholds[i], 0);
  }
  // The boxes still exclude each other after the last click.
  EXPECT_FALSE(nr1.checked() && nr2.checked());
  EXPECT_EQ(spectrum.drawings(), kBlocks);
}

// A dispatcher with a thread of its own, as the console's is: every request runs there.
class UiThread final : public platform::UiDispatcher {
 public:
  UiThread() : thread_([this] { loop(); }) {}
  ~UiThread() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool invokeSync(const std::function<void()>& fn) override {
    if (std::this_thread::get_id() == thread_.get_id()) {
      fn();
      return true;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([&] {
        fn();
        std::lock_guard doneLock(doneMutex);
        done = true;
        doneWake.notify_all();
      });
    }
    wake_.notify_all();
    std::unique_lock doneLock(doneMutex);
    doneWake.wait(doneLock, [&] { return done; });
    return true;
  }
  bool post(std::function<void()>) override { return false; }
  void shutdown() override {}
  bool isShutDown() const override { return false; }
  bool onUiThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  std::thread thread_;
};

// Controls that count every use from a thread other than the UI thread.
struct OffThreadUses {
  const UiThread& ui;
  std::atomic<int> count{0};
  void check() {
    if (!ui.onUiThread()) count.fetch_add(1);
  }
};

class CheckedSurface final : public platform::DrawingSurface {
 public:
  explicit CheckedSurface(OffThreadUses& uses) : uses_(uses) {}
  int width() const override { return uses_.check(), kLevelDisplayWidth; }
  int height() const override { return uses_.check(), kLevelDisplayHeight; }
  void fillRect(int, int, int, int, platform::Colour) override { uses_.check(); }
  void line(int, int, int, int, platform::Colour, int, platform::PenStyle) override {
    uses_.check();
    lines.fetch_add(1);
  }
  std::atomic<int> lines{0};

 private:
  OffThreadUses& uses_;
};

class CheckedLabel final : public platform::Label {
 public:
  explicit CheckedLabel(OffThreadUses& uses) : uses_(uses) {}
  std::string text() const override { return uses_.check(), text_; }
  void setText(std::string_view text) override {
    uses_.check();
    text_ = std::string(text);
  }

 private:
  OffThreadUses& uses_;
  std::string text_;
};

TEST(SignalChainThreaded, TheCaptureThreadReachesTheDisplaysOnlyThroughTheUiThread) {
  UiThread ui;
  OffThreadUses uses{ui};
  CheckedSurface spectrum(uses), level(uses);
  CheckedLabel toneLabel(uses), thresholdLabel(uses);
  RecordingTickSink sink;
  SignalChainControls c;
  c.tone = {&ui, &spectrum, &level, &toneLabel, &thresholdLabel, nullptr, nullptr, {}};
  // The console makes the chain on the UI thread and works its boxes there.
  std::unique_ptr<SignalChain> chain;
  ui.invokeSync([&] {
    chain = std::make_unique<SignalChain>(c, nullptr, sink);
    chain->toneLevel().toneAutoClicked(true);
    chain->toneLevel().thresholdAutoClicked(true);
  });
  ASSERT_EQ(uses.count.load(), 0);

  // A tone at bin 32 that the follow moves to, and enough blocks for two sweeps.
  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (int i = 0; i < kBlockFrames; ++i) {
    block[static_cast<std::size_t>(2 * i)] =
        static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * M_PI * 32 / 512.0 * i)));
  }
  std::thread capture([&] {
    for (int b = 0; b < 30; ++b) chain->processBlock(block.data(), SoundChannel::Left);
  });
  capture.join();

  EXPECT_EQ(chain->toneLevel().toneBin(), 32);
  EXPECT_NE(chain->toneLevel().threshold(), kDefaultThresholdDb);
  ui.invokeSync([&] { EXPECT_EQ(toneLabel.text(), "689Hz"); });
  EXPECT_GT(level.lines.load(), 0);
  EXPECT_EQ(uses.count.load(), 0) << "a control was used from the capture thread";
  ui.invokeSync([&] { chain.reset(); });
}

}  // namespace
}  // namespace sparkwheel

// The capture thread runs blocks while the operator works the filter boxes, the gain and the
// two displays from the UI thread: every shared word is safe to change mid-run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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

}  // namespace
}  // namespace sparkwheel

// The decoder and the received-text writer run on the capture thread while the UI thread
// moves the speed controls, holds the pane and runs the call capture; under ThreadSanitizer
// these tests show the shared words are shared safely.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/decoder.h"
#include "receive/speed_scale.h"
#include "receive/support/decoder_console.h"
#include "receive/support/level_stream.h"

namespace sparkwheel {
namespace {

using test_support::LevelStream;

using Console = test_support::DecoderConsole;

TEST(DecoderThreaded, ControlsMoveWhileTheCaptureThreadDecodes) {
  Console c;
  LevelStream stream;
  stream.gap(100)
      .morse("-.-. --.- / -.-. --.- / .--- .- .---- .- -... -.-. /", {15, 45, 15, 45, 105})
      .morse("-.-.--.- / ........ / ... --- ...", {20, 60, 20, 60, 140})
      .gap(300);
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int i = 0; i < 40; ++i) stream.feed(c.decoder);
    done = true;
  });
  int moves = 0;
  while (!done) {
    const int step = moves % SpeedScale::kSteps;
    switch (moves % 6) {
      case 0:
        c.decoder.setManualSpeed(step);
        break;
      case 1:
        c.decoder.setAutoSpeed(true);
        break;
      case 2:
        c.decoder.requestRemeasure();
        break;
      case 3:
        c.decoder.resetAfterSend();
        c.decoder.restartSpeedSamples();
        break;
      case 4:
        c.decoder.resetAfterDisplayClick();
        break;
      case 5:
        c.slider.setPosition(step);
        c.decoder.setAutoSpeed(false);
        break;
    }
    const int dash = c.decoder.dashThreshold();
    EXPECT_GT(dash, 0);
    EXPECT_LT(dash, 5000);
    EXPECT_GE(c.decoder.receiveStep(), 0);
    EXPECT_LT(c.decoder.receiveStep(), SpeedScale::kSteps);
    ++moves;
  }
  capture.join();
  // Whatever the interleaving, only table texts and spaces reach the pane.
  const std::string text = c.pane.text();
  ASSERT_EQ(text.rfind("RX> ", 0), 0u);
  for (char ch : text.substr(4)) {
    EXPECT_NE(std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ?/=+()^\".@-,:]").find(ch),
              std::string_view::npos)
        << "unexpected character " << ch;
  }
  c.decoder.setManualSpeed(7);
  EXPECT_EQ(c.decoder.dashThreshold(), Decoder::manualThreshold(7));
}

TEST(ReceivedTextThreaded, HoldingAndCaptureLoseNoText) {
  Console c;
  constexpr int kTexts = 4000;
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int i = 0; i < kTexts; ++i) c.rx.appendReceivedText(i % 2 == 0 ? "J" : "A");
    done = true;
  });
  std::string taken;
  int round = 0;
  while (!done) {
    c.rx.setHolding(round % 2 == 0);
    if (round % 2 == 1) taken += c.rx.takeHeld();
    if (round % 5 == 0) c.rx.startCallCapture();
    if (round % 7 == 0) c.rx.endCallCapture();
    (void)c.rx.callCaptureActive();
    (void)c.hisCall.text();
    ++round;
  }
  capture.join();
  c.rx.setHolding(false);
  taken += c.rx.takeHeld();
  // Every text is either in the pane or was handed back from the hold buffer.
  EXPECT_EQ(c.pane.text().size() - ReceivePaneWriter::kPaneStart.size() + taken.size(),
            static_cast<std::size_t>(kTexts));
}

}  // namespace
}  // namespace sparkwheel

// The receive aids switched on and off, and the input level taken by hand, from the UI thread
// while the capture thread decodes: every word they share is safe to change mid-run, and the
// chain keeps decoding through the changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "common/cw_synth.h"
#include "common/decode_session.h"

namespace sparkwheel {
namespace {

TEST(ReceiveAidsThreaded, SwitchedAndTakenByHandWhileBlocksAreDecoded) {
  const MorseTables tables;
  cli::SeededRandom random(3);
  cli::Sending s;
  s.text = "CQ DE JA1ABC K";
  s.toneHz = 700;
  s.amplitude = 0.3;
  std::vector<float> mix;
  const double end = cli::addSending(mix, tables, s, 500, random);
  mix.resize(static_cast<std::size_t>((end + 2000) * 11.025), 0.0f);
  cli::addBandNoise(mix, s.amplitude, 20, 800, 1000, random);

  cli::DecodeOptions options;
  options.aids = true;
  cli::DecodeSession session(options);
  auto play = [&] {
    std::vector<std::int16_t> block(2 * kBlockFrames);
    for (std::size_t start = 0; start + kBlockFrames <= mix.size(); start += kBlockFrames) {
      for (int i = 0; i < kBlockFrames; ++i) {
        const float v = std::clamp(mix[start + static_cast<std::size_t>(i)], -1.0f, 1.0f);
        block[static_cast<std::size_t>(2 * i)] = block[static_cast<std::size_t>(2 * i + 1)] =
            static_cast<std::int16_t>(std::lround(v * 32767));
      }
      session.blockSink().processBlock(block.data(), SoundChannel::Right);
    }
  };
  std::atomic<bool> done{false};
  std::thread capture([&] {
    play();
    done.store(true);
  });
  // Until the capture thread is through, the UI thread keeps switching.
  for (int n = 0; !done.load(); ++n) {
    session.chain().setReceiveAids(n % 2 == 0);
    if (n % 3 == 0) session.chain().signal().inputVolumeMoved(6);
    (void)session.chain().receiveAids();
    (void)session.chain().signal().autoInputLevel();
    std::this_thread::yield();
  }
  capture.join();
  // Left on, the chain reads the recording again from wherever the switching left it.
  session.chain().setReceiveAids(true);
  const std::size_t before = session.text().size();
  std::thread again(play);
  again.join();
  const std::string text = session.text().substr(before);
  EXPECT_NE(text.find("JA1ABC K"), std::string::npos) << text;
}

}  // namespace
}  // namespace sparkwheel

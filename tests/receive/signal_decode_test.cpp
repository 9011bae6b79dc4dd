// Audio to text: keyed sidetone rendered from Morse, fed block by block through the station's
// receive chain into its decoder and receive pane.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/cw_synth.h"
#include "common/keyed_tone.h"
#include "platform/memory/memory_controls.h"
#include "receive/decoder.h"
#include "receive/morse_table.h"
#include "receive/signal_chain.h"
#include "station/support/station_rig.h"

namespace sparkwheel {
namespace {

using namespace platform::memory;

// Key edges for text keyed exactly (no hand variation) at `cpm` characters per minute.
std::vector<cli::KeyEdge> keyText(const MorseTables& tables, std::string_view text, int cpm) {
  cli::SeededRandom unused(1);
  cli::Sending sending;
  sending.text = std::string(text);
  sending.wpm = cpm / 5.0;
  return cli::keyText(tables, sending, 100.0, unused);
}

// The whole receive chain as the station wires it, on the console's memory controls: signal
// conditioning, tone and level, the decoder and the receive pane. The receive aids are off:
// these tests hold the reference chain to its worked results.
struct Receiver {
  Receiver() {
    rig.station->prepare();
    rig.station->captureChain().setReceiveAids(false);
  }

  testing::StationRig rig;
  const MorseTables& tables = rig.station->tables();
  SignalChain& chain = rig.station->signalChain();
  Decoder& decoder = rig.station->decoder();
  MemoryRichTextPane& pane = rig.c.receivePane;
  MemoryLabel& toneLabel = rig.c.toneLabel;

  void feed(const std::vector<float>& mono) {
    std::vector<std::int16_t> block(2 * kBlockFrames);
    for (std::size_t start = 0; start < mono.size(); start += kBlockFrames) {
      for (int i = 0; i < kBlockFrames; ++i) {
        const std::size_t at = start + static_cast<std::size_t>(i);
        const float v = at < mono.size() ? mono[at] : 0.0f;
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
        block[static_cast<std::size_t>(2 * i)] = s;
        block[static_cast<std::size_t>(2 * i + 1)] = 0;
      }
      chain.processBlock(block.data(), SoundChannel::Left);
    }
  }
  std::string decoded() const {
    std::string s = pane.text();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST(SignalDecode, CleanCwDecodesToTheSentTextAtSeveralSpeeds) {
  struct Case {
    int cpm;
    int manualStep;  // -1: the decoder's automatic speed from its defaults
    const char* filter;
  };
  const std::string sent = "CQ DE JA1ABC 5NN TU";
  for (const Case& k :
       {Case{60, 7, "NoiseON2"}, Case{100, -1, "NoiseON2"}, Case{150, 25, "NoiseON2"},
        Case{100, -1, "NoiseON1"}, Case{100, -1, "NoiseOFF"}}) {
    Receiver r;
    r.chain.applyNoiseFilterSetting(k.filter);
    if (k.manualStep >= 0) r.decoder.setManualSpeed(k.manualStep);
    cli::ToneShape shape;
    shape.toneHz = 28 * 11025.0 / 512;
    const auto audio = cli::renderKeyedTone(keyText(r.tables, sent, k.cpm), shape, 1500.0);
    r.feed(audio);
    EXPECT_EQ(r.decoded(), "RX> " + sent) << k.cpm << " " << k.filter;
  }
}

TEST(SignalDecode, AutomaticToneAndThresholdFindAnOffsetSignalInNoise) {
  // The sender is at 689 Hz (bin 32) in noise; with both "Auto" boxes ticked the receiver
  // moves to the tone and sets its threshold from the first sweeps, then copies.
  Receiver r;
  r.chain.toneLevel().toneAutoClicked(true);
  r.chain.toneLevel().thresholdAutoClicked(true);
  cli::ToneShape shape;
  shape.toneHz = 32 * 11025.0 / 512;
  shape.amplitude = 0.3;
  const std::string preamble = "VVV VVV ";
  const std::string sent = "CQ DE JA1ABC";
  auto audio = cli::renderKeyedTone(keyText(r.tables, preamble + sent, 100), shape, 1500.0);
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.03f);
  for (float& v : audio) v += noise(rng);
  r.feed(audio);
  EXPECT_EQ(r.chain.toneLevel().toneBin(), 32);
  EXPECT_NE(r.chain.toneLevel().threshold(), -45);
  EXPECT_EQ(r.toneLabel.text(), "689Hz");
  const std::string text = r.decoded();
  EXPECT_NE(text.find(sent), std::string::npos) << text;
}

}  // namespace
}  // namespace sparkwheel

// The receive chain's cost per block in each filter mode, and the whole chain (conditioning,
// level, decoder, receive pane) on a long keyed recording with NR2, as a real-time factor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "common/decode_session.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/morse_table.h"
#include "receive/signal_chain.h"
#include "support/alloc_counter.h"

namespace {

using namespace sparkwheel;
using namespace sparkwheel::platform::memory;

class NullSink final : public TickSink {
 public:
  void decoderTick(int level, int threshold) override {
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(threshold);
  }
};

std::vector<std::int16_t> noisyToneBlock(unsigned seed, int bin = 28) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1500.0);
  std::vector<std::int16_t> frames(2 * kBlockFrames);
  for (int i = 0; i < kBlockFrames; ++i) {
    const double v = 8000 * std::sin(2 * M_PI * bin / 512.0 * i) + noise(rng);
    frames[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(std::lround(v));
    frames[static_cast<std::size_t>(2 * i + 1)] = 0;
  }
  return frames;
}

// The signal conditioning alone, on its own small set of controls and a sink that keeps
// nothing: the decoder and the pane would only blur the per-block cost and its allocations.
// Arg: 0 off, 1 QRM, 2 NR1, 3 NR2, 4 NR2 with both "Auto" boxes ticked, on a tone
// that moves every few blocks: the tone follow, its label and the automatic threshold with
// its label all run; 5 the same with the receive aids on.
void BM_ProcessBlock(benchmark::State& state) {
  MemoryUiDispatcher ui;
  MemoryDrawingSurface spectrum{kSpectrumDisplayWidth, kSpectrumDisplayHeight};
  MemoryDrawingSurface level{kLevelDisplayWidth, kLevelDisplayHeight};
  MemoryLabel toneLabel{"603Hz"}, thresholdLabel{"Threshold -45db"};
  SignalChainControls controls;
  controls.tone.dispatcher = &ui;
  controls.tone.spectrumDisplay = &spectrum;
  controls.tone.levelDisplay = &level;
  controls.tone.toneLabel = &toneLabel;
  controls.tone.thresholdLabel = &thresholdLabel;
  NullSink sink;
  SignalChain chain(controls, nullptr, sink);
  static constexpr const char* kModes[] = {"NoiseOFF", "NoiseOFF", "NoiseON1",
                                           "NoiseON2", "NoiseON2", "NoiseON2"};
  const bool follow = state.range(0) >= 4;
  chain.setReceiveAids(state.range(0) == 5);
  chain.applyNoiseFilterSetting(kModes[state.range(0)]);
  chain.applyQrmFilterSetting(state.range(0) == 1 ? "QRMON" : "QRMOFF");
  if (follow) {
    chain.toneLevel().toneAutoClicked(true);
    chain.toneLevel().thresholdAutoClicked(true);
  }
  const std::vector<std::int16_t> blocks[] = {noisyToneBlock(1), noisyToneBlock(2, 32)};
  std::size_t next = 0;
  auto block = [&] {
    const std::size_t n = next++;
    return blocks[follow ? (n / 4) % 2 : 0].data();
  };
  // A few blocks first: the recording controls grow their buffers once.
  for (int i = 0; i < 16; ++i) chain.processBlock(block(), SoundChannel::Left);
  const long before = bench::allocationCount();
  for (auto _ : state) chain.processBlock(block(), SoundChannel::Left);
  state.counters["allocs_per_block"] = static_cast<double>(bench::allocationCount() - before) /
                                       static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kBlockFrames);
  state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(kBlockFrames) / kSampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProcessBlock)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

// About two minutes of keyed CW at 100/Min in noise, decoded with NR2 into the receive pane of
// a station on memory controls.
std::vector<std::int16_t> keyedRecording() {
  const MorseTables tables;
  const double unit = 60.0 * kSampleRate / 1000.0;  // samples per dot at 100/Min
  std::vector<bool> key;
  auto keyFor = [&](double units, bool down) {
    key.insert(key.end(), static_cast<std::size_t>(units * unit), down);
  };
  while (key.size() < static_cast<std::size_t>(120 * kSampleRate)) {
    for (char ch : std::string_view("CQ CQ DE JA1ABC JA1ABC K ")) {
      const auto pattern = tables.lookupPattern(std::string_view(&ch, 1));
      if (!pattern) continue;
      for (char d : *pattern) {
        if (d == '1' || d == '3') keyFor(d - '0', true);
        if (d == '4' || d == '0') keyFor(1, false);
        if (d == '2' || d == '5') keyFor(3, false);
        if (d == '6') keyFor(4, false);
      }
    }
  }
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 1000.0);
  const std::size_t frames = key.size() - key.size() % kBlockFrames;
  std::vector<std::int16_t> out(2 * frames);
  double envelope = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    envelope += ((key[i] ? 1.0 : 0.0) - envelope) * 0.05;
    const double v =
        10000 * envelope * std::sin(2 * M_PI * 600.0 * static_cast<double>(i) / kSampleRate) +
        noise(rng);
    out[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    out[2 * i + 1] = 0;
  }
  return out;
}

void BM_WholeChainNr2(benchmark::State& state) {
  static const std::vector<std::int16_t> recording = keyedRecording();
  const std::size_t blocks = recording.size() / (2 * kBlockFrames);
  for (auto _ : state) {
    state.PauseTiming();
    // The reference chain on the tone and threshold a console starts with.
    cli::DecodeOptions options;
    options.noise = NoiseMode::Nr2;
    options.aids = false;
    options.toneBin = cli::AutoOr::byHand(kDefaultToneBin);
    options.threshold = cli::AutoOr::byHand(kDefaultThresholdDb);
    auto session = std::make_unique<cli::DecodeSession>(options);
    BlockSink& chain = session->blockSink();
    state.ResumeTiming();
    for (std::size_t b = 0; b < blocks; ++b) {
      chain.processBlock(recording.data() + 2 * kBlockFrames * b, SoundChannel::Left);
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(session->paneText().size());
    session.reset();
    state.ResumeTiming();
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(blocks * kBlockFrames) / kSampleRate,
                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeChainNr2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

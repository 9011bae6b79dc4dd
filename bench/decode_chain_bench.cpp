// The whole receive chain, block to text, on a long synthesized recording: how many times
// faster than real time it runs with each noise reduction, and whether an hour of audio
// leaves the memory where it was.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/decode_session.h"
#include "receive/morse_table.h"

namespace {

using namespace sparkwheel;

constexpr double kRecordingSeconds = 60;

// A console's receive side: the decode programs' station on memory controls, tone and
// threshold following the signal.
std::unique_ptr<cli::DecodeSession> console(NoiseMode noise, bool aids) {
  cli::DecodeOptions options;
  options.noise = noise;
  options.aids = aids;
  return std::make_unique<cli::DecodeSession>(options);
}

// A minute of 20 WPM CW at 603 Hz in band noise (+10 dB in 2.5 kHz), stereo blocks.
const std::vector<std::int16_t>& recording() {
  static const std::vector<std::int16_t> frames = [] {
    const MorseTables tables;
    const std::string text = "CQ CQ DE JA1ABC JA1ABC K JA1ABC DE JH2XYZ UR 599 TU 73 ";
    const double unitSamples = 0.060 * kSampleRate;
    const auto total =
        static_cast<std::size_t>(kRecordingSeconds * kSampleRate) / kBlockFrames * kBlockFrames;
    std::vector<bool> key;
    while (key.size() < total) {
      for (char c : text) {
        const auto pattern = tables.lookupPattern(std::string_view(&c, 1));
        for (char d : pattern.value_or("")) {
          const int units = d == '1'               ? 1
                            : d == '3'             ? 3
                            : d == '4' || d == '0' ? 1
                            : d == '5'             ? 2
                            : d == '2'             ? 3
                                                   : 4;
          key.insert(key.end(), static_cast<std::size_t>(units * unitSamples),
                     d == '1' || d == '3');
        }
      }
    }
    std::vector<std::int16_t> out(2 * total);
    std::uint64_t state = 12345;
    auto uniform = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) * 0x1.0p-53 + 1e-12;
    };
    const double amplitude = 0.2 * 32767;
    const double sigma = std::sqrt(amplitude * amplitude / 2 / (10.0 * 2500 / 5512.5));
    for (std::size_t n = 0; n < total; ++n) {
      const double noise =
          sigma * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
      const double tone =
          key[n] ? amplitude * std::sin(2 * std::numbers::pi * 603.0 * n / kSampleRate) : 0;
      const auto v = static_cast<std::int16_t>(std::clamp(tone + noise, -32767.0, 32767.0));
      out[2 * n] = out[2 * n + 1] = v;
    }
    return out;
  }();
  return frames;
}

void runBlocks(cli::DecodeSession& console, std::size_t blocks) {
  const auto& frames = recording();
  const std::size_t inRecording = frames.size() / 2 / kBlockFrames;
  for (std::size_t b = 0; b < blocks; ++b) {
    console.blockSink().processBlock(frames.data() + 2 * kBlockFrames * (b % inRecording),
                                     SoundChannel::Right);
  }
}

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Arg: 0 noise off, 1 NR1, 2 NR2, 3 NR2 with the receive aids (automatic input level, tone
// follow, per-tick threshold, speed acquisition): the aids' cost is the ratio of 3 to 2.
void BM_DecodeChain(benchmark::State& state) {
  const bool aids = state.range(0) == 3;
  const auto noise = aids ? NoiseMode::Nr2 : static_cast<NoiseMode>(state.range(0));
  const std::size_t blocks = recording().size() / 2 / kBlockFrames;
  for (auto _ : state) {
    const auto station = console(noise, aids);
    runBlocks(*station, blocks);
    benchmark::DoNotOptimize(station->paneText().size());
  }
  const double audioSeconds = static_cast<double>(blocks * kBlockFrames) / kSampleRate;
  // Seconds of audio per second of processing: the real-time factor.
  state.counters["realtime_x"] = benchmark::Counter(
      audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(aids                      ? "NR2, receive aids"
                 : noise == NoiseMode::Off ? "noise off"
                 : noise == NoiseMode::Nr1 ? "NR1"
                                           : "NR2");
}
BENCHMARK(BM_DecodeChain)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// An hour of audio with NR2 through one console: the maximum resident size after the first
// minute and after the hour.
// Arg: 1 with the receive aids.
void BM_HourWithNr2MemoryStaysFlat(benchmark::State& state) {
  const bool aids = state.range(0) == 1;
  const auto hourBlocks = static_cast<std::size_t>(3600.0 * kSampleRate / kBlockFrames);
  const auto minuteBlocks = static_cast<std::size_t>(60.0 * kSampleRate / kBlockFrames);
  long before = 0, after = 0;
  for (auto _ : state) {
    const auto station = console(NoiseMode::Nr2, aids);
    runBlocks(*station, minuteBlocks);
    before = maxRssKb();
    runBlocks(*station, hourBlocks - minuteBlocks);
    after = maxRssKb();
    benchmark::DoNotOptimize(station->paneText().size());
  }
  state.counters["maxrss_after_1min_kb"] = static_cast<double>(before);
  state.counters["maxrss_after_1h_kb"] = static_cast<double>(after);
  state.counters["realtime_x"] = benchmark::Counter(
      3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HourWithNr2MemoryStaysFlat)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// A sidetone recording of a long text, as sparkwheel-key --wav makes one: how fast the tone
// renders, and whether writing it while it renders keeps the memory where it was. Rendering
// it whole first (the way a recording was once made) is kept beside it for comparison: its
// memory grows with the length of the text.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/keyed_tone.h"

namespace {

using namespace sparkwheel;

// "CQ " at 20 words a minute (60 ms a dot), repeated for `minutes`; edges as the keying
// engine gives them, one at a time.
template <typename Edge>
void keyCq(double minutes, Edge&& edge) {
  constexpr double kDotMs = 60;
  // C = -.-.  Q = --.-, then a word space.
  const std::vector<int> elements = {3, 1, 3, 1, 0, 3, 3, 1, 3, 0};
  double t = 100;
  const double endMs = minutes * 60000;
  while (t < endMs) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (elements[i] == 0) {
        t += (i + 1 == elements.size() ? 7 : 3) * kDotMs - kDotMs;
        continue;
      }
      edge(cli::KeyEdge{t, true});
      t += elements[i] * kDotMs;
      edge(cli::KeyEdge{t, false});
      t += kDotMs;
    }
  }
}

// Resident memory now, in kB: measured while the recording is still in hand.
long residentKb() {
  long size = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string scratchWav() {
  return (std::filesystem::temp_directory_path() /
          ("sparkwheel-keyed-tone-bench-" + std::to_string(::getpid()) + ".wav"))
      .string();
}

// Rendered and written as the edges come, through the writer sparkwheel-key uses.
void BM_StreamedRecording(benchmark::State& state) {
  const double minutes = static_cast<double>(state.range(0));
  const std::string path = scratchWav();
  long growth = 0;
  std::uint64_t samples = 0;
  for (auto _ : state) {
    const long before = residentKb();
    cli::WavStreamWriter wav;
    if (!wav.create(path, 11025).empty()) state.SkipWithError("cannot write the recording");
    cli::KeyedToneRenderer renderer(cli::ToneShape{},
                                    [&](const float* s, std::size_t n) { return wav.write(s, n); });
    keyCq(minutes, [&](const cli::KeyEdge& e) { renderer.edge(e); });
    renderer.finish(200);
    samples = renderer.samples();
    growth = std::max(growth, residentKb() - before);
    if (!wav.finish().empty()) state.SkipWithError("cannot finish the recording");
  }
  std::filesystem::remove(path);
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
  state.counters["samples_per_s"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamedRecording)->Arg(10)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond);

// The whole recording in memory first, then written.
void BM_WholeRecording(benchmark::State& state) {
  const double minutes = static_cast<double>(state.range(0));
  const std::string path = scratchWav();
  long growth = 0;
  std::uint64_t samples = 0;
  for (auto _ : state) {
    const long before = residentKb();
    std::vector<cli::KeyEdge> edges;
    keyCq(minutes, [&](const cli::KeyEdge& e) { edges.push_back(e); });
    const auto tone = cli::renderKeyedTone(edges, cli::ToneShape{});
    samples = tone.size();
    growth = std::max(growth, residentKb() - before);
    if (!cli::writeWav(path, tone, 11025).empty()) state.SkipWithError("cannot write");
  }
  std::filesystem::remove(path);
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
  state.counters["samples_per_s"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeRecording)->Arg(10)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

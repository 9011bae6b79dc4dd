// How close to its ideal time the real timer thread lands every key edge the engine makes.
// The ideal times come from the same text on virtual time; the error of each edge is its
// monotonic time from the engine's start minus that ideal. Reported in microseconds (median,
// 99th percentile, maximum), with the machine idle and with every other core kept busy.
// A timer that falls behind by more than its allowance re-bases on the present, which moves
// every later edge as well; so the length of each interval between two edges is measured
// too (step_*: its error against the ideal length, what the other station hears), and the
// most any mark came out shorter than its ideal length (mark_short_max_us, 0 when none did).
// This file replaces operator new to count allocations; GCC then mistakes every library
// delete for a mismatched one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/virtual/virtual_timer.h"
#include "transmit/keying_engine.h"

// Every allocation of the process is counted, so a run can tell what keying itself allocates.
// Only operator new is replaced: the library's operator delete frees with std::free.
std::atomic<std::uint64_t> gAllocations{0};

namespace {

using namespace sparkwheel;

constexpr const char* kText = "PARIS PARIS PARIS PARIS";
constexpr int kStep = 31;  // 180/Min: the shortest elements, the hardest case

class StampingKeyOutput final : public KeyOutput {
 public:
  explicit StampingKeyOutput(std::function<std::int64_t()> nowNs) : nowNs_(std::move(nowNs)) {
    stamps_.reserve(4096);
  }
  void keyDown() override { stamp(true); }
  void keyUp() override { stamp(false); }
  void pttAssert() override {}
  void pttRelease() override {}
  std::vector<std::int64_t> stamps() const {
    std::lock_guard lock(mutex_);
    return stamps_;
  }
  std::vector<bool> downs() const {
    std::lock_guard lock(mutex_);
    return downs_;
  }

 private:
  void stamp(bool down) {
    const std::int64_t t = nowNs_();
    std::lock_guard lock(mutex_);
    stamps_.push_back(t);
    downs_.push_back(down);
  }
  std::function<std::int64_t()> nowNs_;
  mutable std::mutex mutex_;
  std::vector<std::int64_t> stamps_;
  std::vector<bool> downs_;
};

// Nothing receives and nothing logs here: the tags and the engine's calls to the receive
// side and the logging links have nobody to reach.
struct NoStation final : SendTagActions, KeyingReceiver, KeyingHousekeeping {
  void remeasureSpeed() override {}
  void qsoFromTag() override {}
  void saveFromTag() override {}
  void startCallCapture() override {}
  void restartSpeedSamples() override {}
  void resetDecoderAfterSend() override {}
  void clearWorkingBlock() override {}
  void housekeep() override {}
};

std::uint64_t allocationsWhileKeying = 0;

struct KeyedEdges {
  std::vector<std::int64_t> atNs;  // after the engine's start
  std::vector<bool> down;          // a key-down edge; otherwise a key-up one
};

// Keys kText on the given timer; returns each key edge.
KeyedEdges keyText(platform::PeriodicTimer& timer, const std::function<std::int64_t()>& nowNs,
                   const std::function<void(const std::function<bool()>&)>& wait) {
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane transmitPane, receivePane;
  platform::memory::MemoryTextEdit hisCall, hisName, hisQth;
  platform::memory::MemoryComboBox hisRst, myRst, greeting;
  platform::memory::MemoryTrackBar slider;
  platform::memory::MemoryLabel label;
  platform::memory::MemoryButton autoCq;
  platform::memory::MemoryMessageBox messageBox;
  platform::memory::FixedClock clock;
  MorseTables tables;
  ReceiveShared receive;
  ReceivePaneWriter paneWriter(receivePane, receive);
  KeyingState state;
  state.captureRunning = true;
  state.txSpeedStep = kStep;
  slider.setRange(0, 31);
  slider.setPosition(kStep);
  StampingKeyOutput key(nowNs);
  NoStation station;
  TransmitText text(state, receive,
                    TransmitControls{transmitPane, hisCall, hisName, hisQth, hisRst, myRst,
                                     greeting, slider, label, autoCq},
                    clock, station);
  ui.invokeSync([&] {
    text.clearTransmitPane();
    text.queueForSending(kText);
  });
  std::int64_t start = 0;
  allocationsWhileKeying = 0;
  {
    KeyingEngine engine(state, KeyingPlatform{timer, ui, transmitPane, paneWriter, messageBox}, key,
                        receive, tables, text, station, station);
    start = nowNs();
    const std::uint64_t before = gAllocations.load();
    engine.start();
    wait([&] { return engine.idle() && state.sendPosition.load() >= transmitPane.length(); });
    allocationsWhileKeying = gAllocations.load() - before;
  }
  KeyedEdges out{key.stamps(), key.downs()};
  for (auto& t : out.atNs) t -= start;
  return out;
}

KeyedEdges idealEdges() {
  platform::virtualtime::VirtualTimer timer;
  return keyText(
      timer, [&] { return timer.nowMs() * 1'000'000; },
      [&](const std::function<bool()>& done) { timer.runUntil(done, 3'600'000); });
}

double quantile(std::vector<double>& v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void measure(benchmark::State& st, int busyThreads, bool tryRealtime) {
  const KeyedEdges ideal = idealEdges();
  std::atomic<bool> stopBusy{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < busyThreads; ++i) {
    busy.emplace_back([&] {
      volatile std::uint64_t x = 0;
      while (!stopBusy.load(std::memory_order_relaxed)) x = x + 1;
    });
  }
  std::vector<double> errorsUs, stepErrorsUs;
  double markShortMaxUs = 0;
  bool realtime = false;
  for (auto _ : st) {
    platform::posix::PosixPeriodicTimer timer(tryRealtime);
    std::mutex m;
    std::condition_variable cv;
    const auto edges =
        keyText(timer, platform::posix::monotonicNowNs, [&](const std::function<bool()>& done) {
          std::unique_lock lock(m);
          while (!done()) cv.wait_for(lock, std::chrono::milliseconds(5));
        });
    realtime = timer.realtimePriority();
    if (edges.down != ideal.down) {
      st.SkipWithError("the real timer keyed other edges than virtual time");
      break;
    }
    const auto& at = edges.atNs;
    const auto& want = ideal.atNs;
    for (std::size_t i = 0; i < at.size(); ++i) {
      errorsUs.push_back(std::abs(static_cast<double>(at[i] - want[i])) / 1000.0);
      if (i == 0) continue;
      const double errorUs =
          static_cast<double>((at[i] - at[i - 1]) - (want[i] - want[i - 1])) / 1000.0;
      stepErrorsUs.push_back(std::abs(errorUs));
      if (edges.down[i - 1] && !edges.down[i]) markShortMaxUs = std::max(markShortMaxUs, -errorUs);
    }
  }
  stopBusy = true;
  for (auto& t : busy) t.join();
  if (errorsUs.empty() || stepErrorsUs.empty()) return;
  st.counters["edges"] = static_cast<double>(errorsUs.size());
  st.counters["median_us"] = quantile(errorsUs, 0.5);
  st.counters["p99_us"] = quantile(errorsUs, 0.99);
  st.counters["max_us"] = errorsUs.back();
  st.counters["step_median_us"] = quantile(stepErrorsUs, 0.5);
  st.counters["step_p99_us"] = quantile(stepErrorsUs, 0.99);
  st.counters["step_max_us"] = stepErrorsUs.back();
  st.counters["mark_short_max_us"] = markShortMaxUs;
  st.counters["busy_threads"] = busyThreads;
  st.counters["sched_fifo"] = realtime ? 1 : 0;
}

// Argument: 1 asks for SCHED_FIFO (needs the privilege), 0 keeps normal scheduling.
void BM_KeyEdgeErrorIdle(benchmark::State& st) {
  measure(st, 0, st.range(0) != 0);
}

void BM_KeyEdgeErrorLoaded(benchmark::State& st) {
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  measure(st, static_cast<int>(cores - 1), st.range(0) != 0);
}

// Rendering a text on virtual time: what --wav and --trace cost before the audio.
// allocs_per_edge: allocations while keying (the memory panes' own bookkeeping of the echo
// included), per key edge.
void BM_KeyTextOnVirtualTime(benchmark::State& st) {
  std::size_t edges = 0;
  for (auto _ : st) {
    edges = idealEdges().atNs.size();
    benchmark::DoNotOptimize(edges);
  }
  st.counters["allocs_per_edge"] = static_cast<double>(allocationsWhileKeying) /
                                   static_cast<double>(std::max<std::size_t>(1, edges));
}

BENCHMARK(BM_KeyEdgeErrorIdle)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KeyEdgeErrorLoaded)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_KeyTextOnVirtualTime)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

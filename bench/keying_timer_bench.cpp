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

#include "platform/ansi_encoder.h"
#include "platform/code_page.h"
#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/no_window_messages.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/serial_port.h"
#include "platform/shell.h"
#include "platform/virtual/virtual_timer.h"
#include "station/memory/memory_station.h"
#include "station/station.h"

// Every allocation of the process is counted, so a run can tell what keying itself allocates.
// Only operator new is replaced: the library's operator delete frees with std::free.
std::atomic<std::uint64_t> gAllocations{0};

namespace {

using namespace sparkwheel;

constexpr const char* kText = "PARIS PARIS PARIS PARIS";
constexpr int kStep = 31;  // 180/Min: the shortest elements, the hardest case

// The key port: every change of RTS (the key line) is stamped with the time it was made.
class StampingPorts final : public platform::SerialPortOpener {
 public:
  explicit StampingPorts(std::function<std::int64_t()> nowNs) : nowNs_(std::move(nowNs)) {
    stamps_.reserve(4096);
    downs_.reserve(4096);
  }
  std::unique_ptr<platform::SerialPort> open(std::string_view, std::string&) override {
    return std::make_unique<Port>(*this);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    stamps_.clear();
    downs_.clear();
  }
  std::vector<std::int64_t> stamps() const {
    std::lock_guard lock(mutex_);
    return stamps_;
  }
  std::vector<bool> downs() const {
    std::lock_guard lock(mutex_);
    return downs_;
  }

 private:
  class Port final : public platform::SerialPort {
   public:
    explicit Port(StampingPorts& owner) : owner_(owner) {}
    bool setRts(bool on) override {
      owner_.stamp(on);
      return true;
    }
    bool setDtr(bool) override { return true; }
    void close() override {}

   private:
    StampingPorts& owner_;
  };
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

std::uint64_t allocationsWhileKeying = 0;

struct KeyedEdges {
  std::vector<std::int64_t> atNs;  // after the engine's start
  std::vector<bool> down;          // a key-down edge; otherwise a key-up one
};

// Keys kText on the given timer through a whole station on memory controls, its key line on
// COM1's RTS; returns each key edge.
KeyedEdges keyText(platform::PeriodicTimer& timer, const std::function<std::int64_t()>& nowNs,
                   const std::function<void(const std::function<bool()>&)>& wait) {
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::FixedClock clock;
  platform::memory::MemoryAudioCapture audio;
  StampingPorts ports(nowNs);
  platform::memory::MemoryLibraryLoader libraries;
  memory::RecordingShell shell;  // nothing here opens a document
  platform::memory::NoWindowMessages bus;
  platform::posix::PosixFileStore files;
  platform::AsciiCodePage codePage;
  platform::AsciiAnsiEncoder encoder;
  memory::ManualLinkTimer linkTimer;
  memory::MemoryStationControls controls;
  memory::WindowlessConsole console;
  Station station(controls.controls(),
                  StationServices{ui, timer, clock, audio, ports, libraries, shell, bus, files,
                                  codePage, encoder, linkTimer},
                  console);
  station.prepare();
  // Armed again below, once the text is queued: the real timer would tick meanwhile.
  station.keyingEngine().stop();
  station.keyLine().chooseKeyPort("COM1");
  KeyingState& state = station.keyingState();
  state.captureRunning = true;  // no receiver to wait for
  station.transmitText().setTransmitSpeed(kStep);
  ui.invokeSync([&] {
    station.transmitText().clearTransmitPane();
    station.transmitText().queueForSending(kText);
  });
  ports.clear();  // what opening the port did
  KeyingEngine& engine = station.keyingEngine();
  const auto& transmitPane = controls.transmitPane;
  allocationsWhileKeying = 0;
  const std::int64_t start = nowNs();
  const std::uint64_t before = gAllocations.load();
  engine.start();
  wait([&] { return engine.idle() && state.sendPosition.load() >= transmitPane.length(); });
  allocationsWhileKeying = gAllocations.load() - before;
  KeyedEdges out{ports.stamps(), ports.downs()};
  station.shutDown();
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

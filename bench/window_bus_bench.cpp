// What a message on the local bus costs: kyrolink's status callback gives up after 10 ms and
// the keying timer sends HamLog's PTT commands between key steps, so a round trip must stay
// far below both.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/posix/window_bus.h"

namespace {

using namespace sparkwheel::platform;

struct BenchDir {
  BenchDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "swbench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// A window on its own bus, served by its own thread.
struct ServedWindow {
  explicit ServedWindow(const std::string& dir, const char* className = "TThwin") : bus(dir) {
    std::promise<WindowHandle> made;
    auto future = made.get_future();
    thread = std::thread([&, className] {
      made.set_value(bus.createWindow(className, "", [](WindowHandle, const WindowMessage& m) {
        return static_cast<LResult>(m.lParam);
      }));
      while (!stop) bus.dispatchPending(std::chrono::milliseconds(20));
    });
    handle = future.get();
  }
  ~ServedWindow() {
    stop = true;
    thread.join();
  }
  posix::WindowBus bus;
  std::atomic<bool> stop{false};
  std::thread thread;
  WindowHandle handle = 0;
};

void BM_SendRoundTrip(benchmark::State& state) {
  BenchDir dir;
  ServedWindow peer(dir.path);
  posix::WindowBus me(dir.path);
  WindowMessage m;
  m.message = kWmCopyData;
  m.copyData = CopyData{23, std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0)))};
  for (auto _ : state) {
    m.lParam++;
    benchmark::DoNotOptimize(me.sendTimeout(peer.handle, m, std::chrono::milliseconds(1000)));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SendRoundTrip)->Arg(0)->Arg(128)->Arg(64 * 1024)->UseRealTime();

void BM_FindByClass(benchmark::State& state) {
  BenchDir dir;
  posix::WindowBus others(dir.path);
  for (int i = 0; i < state.range(0); ++i)
    others.createWindow("Other", "", [](WindowHandle, const WindowMessage&) { return 0; });
  ServedWindow hamlog(dir.path);
  posix::WindowBus me(dir.path);
  for (auto _ : state) benchmark::DoNotOptimize(me.findWindowByClass("TThwin"));
}
BENCHMARK(BM_FindByClass)->Arg(0)->Arg(8)->Arg(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

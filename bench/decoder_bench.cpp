// The decoder runs 344 times per second of audio on the capture thread; a tick must cost a
// negligible share of its 2.9 ms.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/decoder.h"
#include "support/alloc_counter.h"

namespace {

using namespace sparkwheel;

constexpr int kThreshold = -45;

// Per-tick levels of a short CQ call at about 140/Min: '.' and '-' are elements, ' ' a
// letter gap and '/' a word gap.
std::vector<int> cqCallLevels() {
  std::vector<int> levels;
  auto add = [&](int ticks, int level) { levels.insert(levels.end(), ticks, level); };
  for (char c : std::string_view("-.-. --.- / -.-. --.- / -.. . / .--- .- .---- .- -... -.-. /")) {
    if (c == '.' || c == '-') {
      add(c == '.' ? 15 : 45, -20);
      add(15, -80);
    } else {
      add(c == ' ' ? 30 : 90, -80);
    }
  }
  return levels;
}

void BM_DecoderTick(benchmark::State& state) {
  MorseTables tables;
  ReceiveShared shared;
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane pane;
  platform::memory::MemoryTextEdit hisCall;
  platform::memory::MemoryLabel caption, speedLabel;
  platform::memory::MemoryTrackBar slider;
  platform::memory::MemoryCheckBox autoBox;
  ReceivePaneWriter writer{pane, shared};
  ReceivedText rx{shared, ui, writer, hisCall, caption};
  Decoder decoder{tables, rx, ui, speedLabel, slider, autoBox};
  const std::vector<int> levels = cqCallLevels();
  std::size_t i = 0;
  for (auto _ : state) {
    decoder.decoderTick(levels[i], kThreshold);
    if (++i == levels.size()) {
      i = 0;
      state.PauseTiming();
      rx.clearReceivePane();  // keep the pane from growing without bound
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecoderTick);

// Controls that keep nothing, so only the decoder and the received-text writer are measured.
struct NullPane final : platform::RichTextPane {
  int length() const override { return 0; }
  std::string text() const override { return {}; }
  std::string textRange(int, int) const override { return {}; }
  void clear() override {}
  void setCaret(int) override {}
  void setSelection(int, int) override {}
  std::pair<int, int> selection() const override { return {0, 0}; }
  void setInsertionFormat(const platform::TextFormat&) override {}
  void insert(std::string_view) override {}
};
struct NullLabel final : platform::Label {
  std::string text() const override { return {}; }
  void setText(std::string_view) override {}
};
struct NullEdit final : platform::TextEdit {
  std::string text() const override { return {}; }
  void setText(std::string_view) override {}
};
struct NullTrackBar final : platform::TrackBar {
  int position() const override { return 15; }
  void setPosition(int) override {}
  void setRange(int, int) override {}
};
struct NullCheckBox final : platform::CheckBox {
  bool checked() const override { return true; }
  void setChecked(bool) override {}
};

// The decoder alone, with characters, word spaces and speed estimates along the way; the
// "allocs/tick" counter must stay 0.
void BM_DecoderTickAllocations(benchmark::State& state) {
  MorseTables tables;
  ReceiveShared shared;
  platform::memory::MemoryUiDispatcher ui;
  NullPane pane;
  NullEdit hisCall;
  NullLabel caption, speedLabel;
  NullTrackBar slider;
  NullCheckBox autoBox;
  ReceivePaneWriter writer{pane, shared};
  ReceivedText rx{shared, ui, writer, hisCall, caption};
  Decoder decoder{tables, rx, ui, speedLabel, slider, autoBox};
  const std::vector<int> levels = cqCallLevels();
  std::size_t i = 0;
  const long before = bench::allocationCount();
  for (auto _ : state) {
    decoder.decoderTick(levels[i], kThreshold);
    if (++i == levels.size()) i = 0;
  }
  state.counters["allocs/tick"] =
      benchmark::Counter(static_cast<double>(bench::allocationCount() - before) /
                         static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecoderTickAllocations);

void BM_LookupPattern(benchmark::State& state) {
  const MorseTables tables;
  for (auto _ : state) benchmark::DoNotOptimize(tables.lookupPattern("~"));  // the last row
}
BENCHMARK(BM_LookupPattern);

}  // namespace

BENCHMARK_MAIN();

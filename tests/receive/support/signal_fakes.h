// Fakes for driving the signal chain: a settings store that remembers every write, a tick
// sink that records what the decoder would have been given, and spectra and blocks made to
// order.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "receive/tick_sink.h"
#include "settings/settings_store.h"

namespace sparkwheel::test_support {

class RecordingSettings final : public SettingsStore {
 public:
  void StoreSetting(int slot, std::string_view text) override {
    slots[slot] = std::string(text);
    writes.emplace_back(slot, std::string(text));
  }
  std::string slotText(int slot) const override {
    const auto it = slots.find(slot);
    return it == slots.end() ? std::string() : it->second;
  }
  std::map<int, std::string> slots;
  std::vector<std::pair<int, std::string>> writes;
};

class RecordingTickSink final : public TickSink {
 public:
  void decoderTick(int level, int threshold) override {
    levels.push_back(level);
    thresholds.push_back(threshold);
  }
  std::vector<int> levels, thresholds;
};

// The magnitude an n-point spectrum bin needs to read `db` (a little inside the dB step, so
// truncation lands on db).
inline double magnitudeFor(double db, int n) {
  return n * 32768.0 * std::pow(10.0, (db - (db < 0 ? 0.5 : 0.0)) / 20.0);
}

// Stereo frames with `left` and `right` as the two channels' sample functions.
template <class L, class R>
std::vector<std::int16_t> stereoBlock(L left, R right, int frames = 1024) {
  std::vector<std::int16_t> block(static_cast<std::size_t>(2 * frames));
  for (int i = 0; i < frames; ++i) {
    block[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(left(i));
    block[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(right(i));
  }
  return block;
}

}  // namespace sparkwheel::test_support

// A key line on memory ports and an in-memory kyrolink whose three exports record every call,
// so tests read what the radio and the USB keyer would have been told.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "settings/settings_store.h"
#include "transmit/key_line.h"

namespace sparkwheel::testing {

class RecordingSettings final : public SettingsStore {
 public:
  void StoreSetting(int slot, std::string_view text) override {
    std::lock_guard lock(mutex_);
    slots_[slot] = std::string(text);
    ++stores_;
  }
  std::string slotText(int slot) const override {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(slot);
    return it == slots_.end() ? "" : it->second;
  }
  int stores() const {
    std::lock_guard lock(mutex_);
    return stores_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, std::string> slots_;
  int stores_ = 0;
};

// The one fake kyrolink of a test program: the exports are plain functions, so their state
// is global. reset() before each test.
struct FakeKyrolink {
  struct Call {
    std::string what;  // "open", "close", "write"
    std::int32_t a = 0, b = 0, c = 0;
    friend bool operator==(const Call&, const Call&) = default;
  };
  static inline std::mutex mutex;
  static inline std::vector<Call> calls;
  static inline std::int32_t openResult = 3;
  // The write of this number (counted from 0) is refused, and the id that took it is broken:
  // it refuses every report until it is closed, as kyrolink's ids do. -1: none is refused.
  static inline int refusedWrite = -1;
  // After the refused write, the keyer is gone for good (opens fail) or, like keyer-sim's
  // --fail-after, plugged in again for the next connection.
  static inline bool goneAfterRefusal = false;
  static inline int writes = 0;
  static inline bool refusedYet = false;
  static inline std::set<std::int32_t> broken;

  static void reset(std::int32_t result = 3) {
    std::lock_guard lock(mutex);
    calls.clear();
    openResult = result;
    refusedWrite = -1;
    goneAfterRefusal = false;
    writes = 0;
    refusedYet = false;
    broken.clear();
  }
  // Refuses the write of number n from now on (see refusedWrite).
  static void refuseWrite(int n, bool gone) {
    std::lock_guard lock(mutex);
    refusedWrite = n;
    goneAfterRefusal = gone;
  }
  static std::vector<Call> recorded() {
    std::lock_guard lock(mutex);
    return calls;
  }
  static std::int32_t open(std::int32_t arg) {
    std::lock_guard lock(mutex);
    calls.push_back({"open", arg});
    return refusedYet && goneAfterRefusal ? -1 : openResult;
  }
  static std::int32_t close(std::int32_t id) {
    std::lock_guard lock(mutex);
    calls.push_back({"close", id});
    broken.erase(id);
    return 0;
  }
  static std::int32_t writeData(std::int32_t id, std::int32_t port, std::int32_t value) {
    std::lock_guard lock(mutex);
    calls.push_back({"write", id, port, value});
    if (writes++ == refusedWrite) {
      refusedYet = true;
      broken.insert(id);
    }
    return broken.contains(id) ? -1 : 0;
  }
  static platform::memory::MemoryLibraryLoader::Exports exports() {
    return {{"kyrolinkOpen", reinterpret_cast<platform::SymbolAddress>(&open)},
            {"kyrolinkClose", reinterpret_cast<platform::SymbolAddress>(&close)},
            {"kyrolinkWriteData", reinterpret_cast<platform::SymbolAddress>(&writeData)}};
  }
};

struct KeyLineFixture {
  KeyLineFixture() { FakeKyrolink::reset(); }
  platform::memory::FixedClock clock;
  platform::memory::MemorySerialPorts ports{clock};
  platform::memory::MemoryLibraryLoader libraries;
  platform::memory::MemoryMessageBox messages;
  RecordingSettings settings;
  platform::memory::MemoryLabel portLabel{"COM1 RTS"};
  KeyLine keyLine{ports, libraries, messages, settings, portLabel};

  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages.shown()) out.push_back(m.text);
    return out;
  }
};

}  // namespace sparkwheel::testing

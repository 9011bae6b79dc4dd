// A SettingsStore that keeps every slot in memory: for the programs and the tests that have no
// settings document behind the core. A slot holds what was last stored in it, "" before; any
// thread may store and read (the capture thread stores the sound channel).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "settings/settings_store.h"

namespace sparkwheel {

class MemorySettingsStore final : public SettingsStore {
 public:
  void StoreSetting(int slot, std::string_view text) override {
    std::lock_guard lock(mutex_);
    slots_[slot] = std::string(text);
  }
  std::string slotText(int slot) const override {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(slot);
    return it == slots_.end() ? std::string() : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, std::string> slots_;
};

}  // namespace sparkwheel

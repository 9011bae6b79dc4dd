// A profile that lives in this process: the tests' stand-in for the per-user settings store.
// It keeps every write in order, so a test can tell "written with the same value" from "left
// alone". Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"

namespace sparkwheel::platform::memory {

class MemoryProfile final : public Profile {
 public:
  struct Write {
    std::string section, name;
    int value;
    friend bool operator==(const Write&, const Write&) = default;
  };

  int readInt(std::string_view section, std::string_view name, int fallback) const override;
  void writeInt(std::string_view section, std::string_view name, int value) override;

  // The stored value, none when it was never written (or set).
  std::optional<int> value(std::string_view section, std::string_view name) const;
  // Stores a value as an earlier run would have left it; not counted as a write.
  void set(std::string_view section, std::string_view name, int value);
  std::vector<Write> writes() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, int> values_;
  std::vector<Write> writes_;
};

}  // namespace sparkwheel::platform::memory

/*
 * Keeps settings in a map keyed by section and name, beside a log of writes in call order.
 * writeInt changes both under one lock, while set changes only the map. readInt goes through
 * value, so a stored 0 is returned as 0 and the fallback serves only a missing key.
 */
#include "platform/memory/memory_profile.h"

namespace sparkwheel::platform::memory {

namespace {
std::pair<std::string, std::string> key(std::string_view section, std::string_view name) {
  return {std::string(section), std::string(name)};
}
}  // namespace

int MemoryProfile::readInt(std::string_view section, std::string_view name, int fallback) const {
  // No lock is taken here, because value locks the same non-recursive mutex.
  return value(section, name).value_or(fallback);
}

void MemoryProfile::writeInt(std::string_view section, std::string_view name, int value) {
  std::lock_guard lock(mutex_);
  values_[key(section, name)] = value;
  writes_.push_back(Write{std::string(section), std::string(name), value});
}

std::optional<int> MemoryProfile::value(std::string_view section, std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key(section, name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryProfile::set(std::string_view section, std::string_view name, int value) {
  std::lock_guard lock(mutex_);
  values_[key(section, name)] = value;
}

std::vector<MemoryProfile::Write> MemoryProfile::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace sparkwheel::platform::memory

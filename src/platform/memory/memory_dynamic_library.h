// Libraries that exist only in memory: a test registers a name with the exports it should
// have (or lacks) and sees how often it was loaded and freed.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/dynamic_library.h"

namespace sparkwheel::platform::memory {

class MemoryLibraryLoader final : public DynamicLibraryLoader {
 public:
  using Exports = std::map<std::string, SymbolAddress, std::less<>>;

  // Makes a library of that name loadable with these exports (replacing an earlier one).
  void add(std::string name, Exports exports);
  void remove(std::string_view name);

  std::unique_ptr<DynamicLibrary> load(std::string_view name, std::string& error) override;

  int loads() const;      // successful loads so far
  int loadedNow() const;  // loaded and not yet freed

 private:
  class Library;
  mutable std::mutex mutex_;
  std::map<std::string, Exports, std::less<>> libraries_;
  int loads_ = 0;
  std::shared_ptr<int> live_ = std::make_shared<int>(0);  // under *liveMutex_
  std::shared_ptr<std::mutex> liveMutex_ = std::make_shared<std::mutex>();
};

}  // namespace sparkwheel::platform::memory

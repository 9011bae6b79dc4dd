/*
 * Hands out library objects built from registered export tables and counts the loads. Each object
 * holds its own copy of the exports and shares the live counter and its mutex with the loader, so
 * it may outlive the loader and still count itself out when destroyed.
 */
#include "platform/memory/memory_dynamic_library.h"

namespace sparkwheel::platform::memory {

class MemoryLibraryLoader::Library final : public DynamicLibrary {
 public:
  Library(Exports exports, std::shared_ptr<int> live, std::shared_ptr<std::mutex> liveMutex)
      : exports_(std::move(exports)), live_(std::move(live)), liveMutex_(std::move(liveMutex)) {}
  ~Library() override {
    std::lock_guard lock(*liveMutex_);
    --*live_;
  }
  SymbolAddress symbol(const std::string& name) override {
    const auto it = exports_.find(name);
    // An unknown name gives null, which is how a test plays a library lacking an export.
    return it == exports_.end() ? nullptr : it->second;
  }

 private:
  Exports exports_;
  std::shared_ptr<int> live_;
  std::shared_ptr<std::mutex> liveMutex_;
};

void MemoryLibraryLoader::add(std::string name, Exports exports) {
  std::lock_guard lock(mutex_);
  // Libraries already loaded keep the exports they were created with.
  libraries_[std::move(name)] = std::move(exports);
}

void MemoryLibraryLoader::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (const auto it = libraries_.find(name); it != libraries_.end()) libraries_.erase(it);
}

std::unique_ptr<DynamicLibrary> MemoryLibraryLoader::load(std::string_view name,
                                                          std::string& error) {
  std::lock_guard lock(mutex_);
  const auto it = libraries_.find(name);
  if (it == libraries_.end()) {
    // On failure only the error text is set and no counter moves.
    error = "lib" + std::string(name) + ".so: cannot open shared object file";
    return nullptr;
  }
  ++loads_;
  {
    // The live counter has its own mutex because a library's destructor cannot rely on the
    // loader's still existing.
    std::lock_guard liveLock(*liveMutex_);
    ++*live_;
  }
  return std::make_unique<Library>(it->second, live_, liveMutex_);
}

int MemoryLibraryLoader::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

int MemoryLibraryLoader::loadedNow() const {
  std::lock_guard lock(*liveMutex_);
  return *live_;
}

}  // namespace sparkwheel::platform::memory

// A stand-in with the keyer library's three entry points, to load through the real loader.
// It counts its calls so a test can tell whether it was called into.
#include <atomic>
#include <cstdint>

namespace {
std::atomic<std::int32_t> calls{0};
std::atomic<std::int32_t> lastValue{-1};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t kyrolinkOpen(std::int32_t) {
  calls.fetch_add(1);
  return 5;
}

__attribute__((visibility("default"))) std::int32_t kyrolinkClose(std::int32_t) {
  calls.fetch_add(1);
  return 0;
}

__attribute__((visibility("default"))) std::int32_t kyrolinkWriteData(std::int32_t, std::int32_t,
                                                                      std::int32_t value) {
  calls.fetch_add(1);
  lastValue.store(value);
  return 0;
}

__attribute__((visibility("default"))) std::int32_t fakeLibraryCalls() {
  return calls.load();
}
__attribute__((visibility("default"))) std::int32_t fakeLibraryLastValue() {
  return lastValue.load();
}
}

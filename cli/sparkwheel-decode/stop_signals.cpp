#include "stop_signals.h"

#include <signal.h>

#include <atomic>

namespace sparkwheel::decode {

namespace {
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onStopSignal(int signal) {
  gStopSignal.store(signal, std::memory_order_relaxed);
}
}  // namespace

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads of a pipe go on (its writer usually ends at the same Ctrl-C); the handler is used
  // once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() {
  return gStopSignal.load(std::memory_order_relaxed);
}

}  // namespace sparkwheel::decode

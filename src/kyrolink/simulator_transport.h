// Keyers simulated by tools/keyer-sim, reached over Unix sockets instead of HID. The host
// selects them with KYROLINK_SIMULATOR=<socket>[:<socket>...]; each socket is one keyer.
#pragma once

#include <string>
#include <vector>

#include "kyrolink/transport.h"

namespace kyrolink {

// How long one exchange with a simulated keyer (its description, a report and its answer) may
// take before the keyer counts as failed.
inline constexpr int kDefaultExchangeTimeoutMs = 2000;

std::unique_ptr<Transport> makeSimulatorTransport(
    std::vector<std::string> socketPaths, int exchangeTimeoutMs = kDefaultExchangeTimeoutMs);

// KYROLINK_SIMULATOR_TIMEOUT_MS as a time-out (1 ms .. 10 min); the default when it is unset
// or not such a number.
int exchangeTimeoutFrom(const char* text);

// "a:b:c" -> {"a", "b", "c"}, empty parts dropped.
std::vector<std::string> splitSocketList(const std::string& list);

}  // namespace kyrolink

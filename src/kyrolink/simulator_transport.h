// Keyers simulated by tools/keyer-sim, reached over Unix sockets instead of HID. The host
// selects them with KYROLINK_SIMULATOR=<socket>[:<socket>...]; each socket is one keyer.
#pragma once

#include <string>
#include <vector>

#include "kyrolink/transport.h"

namespace kyrolink {

std::unique_ptr<Transport> makeSimulatorTransport(std::vector<std::string> socketPaths);

// "a:b:c" -> {"a", "b", "c"}, empty parts dropped.
std::vector<std::string> splitSocketList(const std::string& list);

}  // namespace kyrolink

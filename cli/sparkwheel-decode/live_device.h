// The sound devices of the station: listed as the console's Sound device list shows them, and
// one chosen by its name or its index in that list.
#pragma once

#include <string>

#include "common/decode_session.h"

namespace sparkwheel::decode {

// Prints the session's device list, one "INDEX  NAME" a line.
void printDevices(cli::DecodeSession& session);

// Chooses the entry named `nameOrIndex` (a name first, else an index) for the next capture;
// "" when it is chosen, else why not.
std::string chooseDevice(cli::DecodeSession& session, const std::string& nameOrIndex);

}  // namespace sparkwheel::decode

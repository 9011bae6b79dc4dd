// The sound devices of the station: listed as the console's Sound device list shows them, and
// one chosen by its name or its index in that list.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/decode_session.h"
#include "platform/audio_capture.h"

namespace sparkwheel::decode {

// Prints the session's device list, one "INDEX  NAME" a line.
void printDevices(cli::DecodeSession& session);

// Chooses the entry named `nameOrIndex` (a name first, else an index) for the next capture;
// "" when it is chosen, else why not.
std::string chooseDevice(cli::DecodeSession& session, const std::string& nameOrIndex);

// Ends what the decoder still holds with `seconds` of quiet, as after a recording, so the last
// character is written.
void playTrailingSilence(cli::DecodeSession& session, SoundChannel channel, double seconds);

// Keeps the started capture running, calling `each` about every 100 ms, until `stop` says so or
// the device stops delivering; then shuts it down and plays `trailingSeconds` of quiet. The
// loss when the device went away.
std::optional<platform::CaptureLoss> captureLive(cli::DecodeSession& session, SoundChannel channel,
                                                 const std::function<bool()>& stop,
                                                 const std::function<void()>& each,
                                                 double trailingSeconds);

// The line for a device that stopped delivering (the program puts its name in front).
std::string deviceLostMessage(const std::string& name, const platform::CaptureLoss& loss);

}  // namespace sparkwheel::decode

// Words the receive side shares with the keying engine and the console. Each is read and
// written from several threads, so each is an atomic.
#pragma once

#include <atomic>

namespace sparkwheel {

// What the receive pane's last insertion was.
enum EchoMode : int {
  kEchoReceived = 0,    // received text
  kEchoTransmit = 1,    // echo of sent text
  kEchoUnsendable = 3,  // echo of a character that could not be keyed
};

struct ReceiveShared {
  // Clear while sending: the capture thread analyses nothing and received text is dropped.
  std::atomic<bool> receiveEnabled{true};
  std::atomic<int> echoMode{kEchoReceived};
};

}  // namespace sparkwheel

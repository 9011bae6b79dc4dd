// The transcript's turn change, seen from the panes that change turn. The transcript file
// implements it; nothing is written while no transcript is attached or it is off.
#pragma once

#include <string_view>

namespace sparkwheel {

class TranscriptHook {
 public:
  virtual ~TranscriptHook() = default;
  virtual bool transcriptOn() const = 0;
  // turn: "TX" when sending begins, "RX" when receiving begins.
  virtual void writeTranscriptTurn(std::string_view turn) = 0;
};

}  // namespace sparkwheel

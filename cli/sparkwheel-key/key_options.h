// The command line of sparkwheel-key, parsed into what to key and where.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "receive/speed_scale.h"

namespace sparkwheel::cli {

struct KeyOptions {
  std::string text;                       // TEXT (placeholders and tags allowed)
  std::optional<std::string> port;        // --port COMn|DEVICE
  std::string line = "RTS";               // --line RTS|DTR: the line that keys; the other is PTT
  bool keyer = false;                     // --keyer
  std::optional<std::string> wav;         // --wav FILE
  double toneHz = 600.0;                  // --tone HZ
  bool trace = false;                     // --trace
  bool realtime = false;                  // --realtime
  std::optional<int> speed;               // --speed STEP
  std::optional<ElementWeights> weights;  // --weights DOT,DASH,LETTER,WORD
  std::optional<int> pttLeadMs;           // --ptt-lead MS
  std::optional<std::string> settings;    // --settings FILE.spwl
  std::optional<int> macro;               // --macro N
  bool help = false;
};

struct ParseResult {
  KeyOptions options;
  std::string error;  // a usage error; empty when the line is good
};

ParseResult parseKeyOptions(const std::vector<std::string>& args);
std::string keyUsage();

}  // namespace sparkwheel::cli

// The command line of sparkwheel-key, parsed into what to key and where.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receive/speed_scale.h"

namespace sparkwheel::cli {

struct KeyOptions {
  std::string text;                       // TEXT (placeholders and tags allowed)
  std::optional<std::string> file;        // -f FILE, or "-" for standard input
  std::optional<std::string> port;        // --port COMn|DEVICE
  std::string line = "RTS";               // --line RTS|DTR: the line that keys; the other is PTT
  bool keyer = false;                     // --keyer
  std::optional<std::string> wav;         // --wav FILE
  double toneHz = 600.0;                  // --tone HZ
  bool trace = false;                     // --trace
  bool sidetone = false;                  // --sidetone
  bool realtime = false;                  // --realtime
  std::optional<int> speed;               // --speed STEP, or --wpm N as its step
  std::optional<double> farnsworthWpm;    // --farnsworth WPM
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

// Words per minute of a speed step (PARIS, 50 units a word) and the step of a speed: the
// steps run from 5 to 36 WPM, one step a word per minute.
constexpr int kMinWpm = SpeedScale::kMinWpm;
constexpr int kMaxWpm = SpeedScale::kMaxWpm;
constexpr int wpmOfStep(int step) {
  return SpeedScale::wpmOfStep(step);
}

// Text read from a file or standard input as the pane takes it: each line break (and tab)
// becomes a space, so that the last word of a line and the first of the next are two words.
std::string textFromFile(std::string_view contents);

// The words in angle brackets that are neither a placeholder nor a control tag, in the order
// they stand (each once): they are keyed as their letters, the brackets skipped.
std::vector<std::string> unknownTags(std::string_view text);
// The placeholder a word is in another letter case ("<mycall>": "<MyCall>"), or "".
std::string placeholderMeant(std::string_view word);

}  // namespace sparkwheel::cli

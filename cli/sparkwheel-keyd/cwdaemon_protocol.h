// The requests of the cwdaemon UDP protocol, which the Linux loggers (Tlf, QLog, CQRLOG,
// fldigi) key through: a datagram is either text to key, or ESC (27) followed by a command
// character and its argument. Text that ends in "^" asks for itself back once it is keyed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sparkwheel::cli::keyd {

inline constexpr char kEscape = 27;

enum class Op {
  Text,           // key the text
  Reset,          // ESC 0: speed, tone, weight, word mode, PTT delay back to the start values
  Speed,          // ESC 2 WPM
  Tone,           // ESC 3 HZ (0: no sidetone)
  Abort,          // ESC 4: stop keying, drop what is queued
  Exit,           // ESC 5: key up and end the daemon
  WordMode,       // ESC 6: an abort finishes the word being keyed
  Weight,         // ESC 7 -50..50
  Device,         // ESC 8 DEVICE: key another port
  Ptt,            // ESC a 1|0
  Tune,           // ESC c SECONDS: key down, at most 10 s
  PttDelay,       // ESC d MS: PTT raised this long before the first element, 0..50
  ReplyWhenSent,  // ESC h TEXT: "h" TEXT back once the next text is keyed
  NotHere,        // documented, but nothing of this station: the obsolete port address (9),
                  // the SSB way (b), the band switch (e), the sound system (f), the volume (g)
  Unknown,        // an escape this protocol does not have
};

struct Request {
  Op op = Op::Text;
  char code = 0;               // the command character; 0 for text
  std::string argument;        // the text, or the command's argument without line ends
  std::optional<int> number;   // the argument as a whole number, when it is one
  bool replyWhenSent = false;  // text that ended in "^" (not part of the text)
};

Request parseRequest(std::string_view datagram);

// A readable name of the request for the log: "speed 24", "text \"CQ\"", "escape 'z'".
std::string describe(const Request& request);

}  // namespace sparkwheel::cli::keyd

// The command line of sparkwheel-keyd: cwdaemon's options where they overlap (-p, -d, -n,
// -s), plus the keyer, the trace and the sidetone as sparkwheel-key has them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "key_rig.h"

namespace sparkwheel::cli::keyd {

inline constexpr int kDefaultPort = 6789;
inline constexpr int kDefaultWpm = 24;
inline constexpr double kDefaultToneHz = 800;

struct KeydOptions {
  int port = kDefaultPort;            // -p PORT (0: any free port, printed)
  std::string listen = "127.0.0.1";   // --listen ADDR
  std::optional<std::string> device;  // -d DEVICE
  std::string line = "DTR";           // --line RTS|DTR: the line that keys
  bool keyer = false;                 // --keyer
  bool foreground = false;            // -n
  int wpm = kDefaultWpm;              // -s WPM
  bool trace = false;                 // --trace
  bool sidetone = false;              // --sidetone
  double toneHz = kDefaultToneHz;     // --tone HZ
  bool help = false;
};

struct KeydParse {
  KeydOptions options;
  std::string error;  // a usage error; empty when the line is good
};

KeydParse parseKeydOptions(const std::vector<std::string>& args);
std::string keydUsage();

// A device as cwdaemon names it, as the key rig takes it: "ttyS0" is /dev/ttyS0, a path or
// a COM name stands as it is, "kyrolink" is the USB keyer and "null" keys no line. Nullopt
// for an empty name.
std::optional<KeyTarget> deviceTarget(const std::string& device, const std::string& line);

// The speed step for a speed in words per minute, and whether the speed had to be brought
// into the steps' 5..36 WPM.
struct StepOfWpm {
  int step;
  bool clamped;
};
StepOfWpm stepOfWpm(int wpm);

}  // namespace sparkwheel::cli::keyd

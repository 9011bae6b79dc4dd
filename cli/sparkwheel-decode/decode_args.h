// sparkwheel-decode's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/decode_session.h"
#include "common/program.h"

namespace sparkwheel::decode {

extern const cli::Program kProgram;

// Standard input, as a recording's name.
inline constexpr const char* kStandardInput = "-";

enum class FileLabels { ForSeveral, Always, Never };

struct Args {
  cli::DecodeOptions options;
  bool realtime = false;
  bool stats = false;
  bool listDevices = false;
  std::optional<std::string> device;  // a name or an index of the device list
  FileLabels labels = FileLabels::ForSeveral;
  std::vector<std::string> files;
  // What the options were taken as, for stderr ("tone 700 Hz: using 711 Hz").
  std::vector<std::string> notes;
};

// Parses the command line; returns an exit status when the program should end at once (help,
// version, a usage error).
std::optional<int> parseArgs(int argc, char** argv, Args& args);

}  // namespace sparkwheel::decode

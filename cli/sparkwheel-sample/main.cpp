// sparkwheel-sample: writes the sample contact recording.
#include <iostream>
#include <string>
#include <string_view>

#include "common/keyed_tone.h"
#include "common/program.h"
#include "contact.h"

namespace {

constexpr std::string_view kUsage =
    "usage: sparkwheel-sample OUT.wav [--seed N]\n"
    "Writes a short contact of two CW stations (11025 Hz mono WAV) with noise, fading and\n"
    "hand-sent timing; the same seed gives the same recording. The folder of OUT.wav must\n"
    "exist.\n"
    "  --seed N     the random seed (default 1)\n"
    "  --help       this text\n"
    "  --version    the program's version\n";

constexpr sparkwheel::cli::Program kProgram{"sparkwheel-sample", kUsage};

}  // namespace

int main(int argc, char** argv) {
  // A value here means the run is already settled, and it becomes the exit status.
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  std::string out;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h") return kProgram.printHelp();
    // A repeated --seed overrides the earlier one.
    if (arg == "--seed") {
      if (i + 1 >= argc) return kProgram.usageError("--seed needs a number");
      try {
        std::size_t used = 0;
        seed = std::stoull(argv[++i], &used);
        // stoull stops at the first character it can't use: "12x" gives used 2 against a length of
        // 3 and is refused. It also takes "-1", wrapping it to 2^64-1, hence the test for a minus.
        // Text without digits or out of range throws by itself, so all bad seeds end in the same
        // message; i has already moved on to the value quoted there.
        if (used != std::string_view(argv[i]).size() || argv[i][0] == '-')
          throw std::invalid_argument("seed");
      } catch (...) {
        return kProgram.usageError("--seed needs a whole number, not \"" + std::string(argv[i]) +
                                   "\"");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return kProgram.usageError("unknown option " + std::string(arg));
    } else if (out.empty()) {
      out = arg;
    } else {
      return kProgram.usageError("one output file only");
    }
  }
  if (out.empty()) return kProgram.usageError("no output file given");
  // Checked before rendering, so a bad folder is reported without that work.
  if (const std::string problem = sparkwheel::cli::outputFolderProblem(out); !problem.empty())
    return kProgram.fail(problem);
  const sparkwheel::MorseTables tables;
  const auto mix = sparkwheel::cli::renderContact(tables, seed);
  if (const auto error = sparkwheel::cli::writeWav(out, mix, 11025, 1); !error.empty())
    return kProgram.fail(error);
  // With one channel, samples over rate is the length: 22050 samples print as 2 s.
  std::cout << out << ": " << mix.size() / 11025.0 << " s, seed " << seed << "\n";
  return 0;
}

// sparkwheel-sample: writes the sample contact recording.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "common/keyed_tone.h"
#include "contact.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: sparkwheel-sample OUT.wav [--seed N]\n"
      "Writes a short contact of two CW stations (11025 Hz mono WAV) with noise, fading and\n"
      "hand-sent timing; the same seed gives the same recording.\n";
  std::string out;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--seed") {
      if (i + 1 >= argc) {
        std::cerr << "sparkwheel-sample: --seed needs a number\n" << kUsage;
        return 2;
      }
      try {
        std::size_t used = 0;
        seed = std::stoull(argv[++i], &used);
        if (used != std::string_view(argv[i]).size()) throw std::invalid_argument("seed");
      } catch (...) {
        std::cerr << "sparkwheel-sample: --seed needs a number\n" << kUsage;
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "sparkwheel-sample: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else if (out.empty()) {
      out = arg;
    } else {
      std::cerr << "sparkwheel-sample: one output file only\n" << kUsage;
      return 2;
    }
  }
  if (out.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::filesystem::path path(out);
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    std::cerr << "sparkwheel-sample: cannot make " << path.parent_path().string() << ": "
              << ec.message() << "\n";
    return 1;
  }
  const sparkwheel::MorseTables tables;
  const auto mix = sparkwheel::cli::renderContact(tables, seed);
  if (const auto error = sparkwheel::cli::writeWav(out, mix, 11025, 1); !error.empty()) {
    std::cerr << "sparkwheel-sample: " << error << "\n";
    return 1;
  }
  std::cout << out << ": " << mix.size() / 11025.0 << " s, seed " << seed << "\n";
  return 0;
}

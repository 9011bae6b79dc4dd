// What every Sparkwheel program does alike on its command line: `--help` prints the usage on
// standard output and exits 0, `--version` prints one line and exits 0, a usage error prints
// one line that says what was wrong (and where to look) on standard error and exits 2, other
// failures exit 1. Header-only, so that the stand-ins in tools/ can use it without linking
// the programs' shared code.
//
//   const sparkwheel::cli::Program program{"sparkwheel-log", kUsageText};
//   if (const auto done = program.standardOption(argc, argv)) return *done;
//   ...
//   if (bad) return program.usageError("--mode takes cw, a1a or none, not \"x\"");
//
// `-h` is not taken as help here: some programs give it a meaning of their own (as grep -h).
#pragma once

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifndef SPARKWHEEL_VERSION
#error "SPARKWHEEL_VERSION is set by the sw_cli_program target"
#endif

namespace sparkwheel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

inline constexpr std::string_view kVersion = SPARKWHEEL_VERSION;

class Program {
 public:
  // `usage` is the whole help text, ending in a newline; its first line is the synopsis.
  constexpr Program(std::string_view name, std::string_view usage) : name_(name), usage_(usage) {}

  std::string_view name() const { return name_; }

  // The status to exit with when the arguments ask for help or the version; nullopt
  // otherwise. Arguments after "--" are operands, never options.
  std::optional<int> standardOption(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--") break;
      if (arg == "--help") return printHelp();
      if (arg == "--version") return printVersion();
    }
    return std::nullopt;
  }

  int printHelp() const {
    std::fwrite(usage_.data(), 1, usage_.size(), stdout);
    return finishStdout();
  }

  int printVersion() const {
    std::printf("%.*s (Sparkwheel) %.*s\n", static_cast<int>(name_.size()), name_.data(),
                static_cast<int>(kVersion.size()), kVersion.data());
    return finishStdout();
  }

  // "NAME: WHY" and a pointer to --help on standard error; the usage status.
  int usageError(std::string_view why) const {
    error(why);
    std::fprintf(stderr, "Try '%.*s --help' for more information.\n",
                 static_cast<int>(name_.size()), name_.data());
    return kExitUsage;
  }

  // "NAME: MESSAGE" on standard error.
  void error(std::string_view message) const {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name_.size()), name_.data(),
                 static_cast<int>(message.size()), message.data());
  }

  // error() and the failure status.
  int fail(std::string_view message) const {
    error(message);
    return kExitFailed;
  }

 private:
  // Help written into a closed pipe or a full disk is a failure, not a success.
  int finishStdout() const {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    const int saved = errno;
    error(std::string("cannot write to standard output: ") + std::strerror(saved));
    return kExitFailed;
  }

  std::string_view name_;
  std::string_view usage_;
};

// Why a file cannot be made at `path` because the folder it would go in is missing or is no
// folder; "" when the folder is there. The programs never create folders for an output file:
// a typing error in a path should be reported, not turned into a new tree.
inline std::string outputFolderProblem(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return "cannot write " + path + ": the folder " + folder + " does not exist";
    return "cannot write " + path + ": " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "cannot write " + path + ": " + folder + " is not a folder";
  return {};
}

}  // namespace sparkwheel::cli

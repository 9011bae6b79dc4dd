// sparkwheel-decode: recordings through the console's receive chain, decoded text on stdout.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode_session.h"
#include "platform/code_page.h"
#include "platform/sndfile/audio_file_reader.h"
#include "platform/sndfile/sndfile_capture.h"
#include "platform/text_numbers.h"
#include "receive/sound_capture.h"
#include "settings/settings_document.h"

namespace {

using namespace sparkwheel;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: sparkwheel-decode [options] FILE...\n"
    "Decodes Morse in recordings (WAV, FLAC, OGG; any rate) through Sparkwheel's receive\n"
    "chain and prints the text as it is decoded, one line per recording.\n"
    "\n"
    "  --channel left|right   stereo channel to decode (default right; mono feeds both)\n"
    "  --tone auto|HZ         tone to listen on: auto, or a frequency name such as 603\n"
    "  --threshold auto|DB    level threshold: auto, or dB from -90 to 0\n"
    "  --noise off|nr1|nr2    noise reduction (default nr2)\n"
    "  --qrm                  QRM comb filter on\n"
    "  --gain 1..11           input volume position (default 6)\n"
    "  --speed auto|STEP      receive speed: auto, or a speed step 0..31 (25 + 5*STEP /Min)\n"
    "  --aids on|off          receive aids: automatic input level, tone follow and speed\n"
    "                         acquisition (default on; off is the reference chain)\n"
    "  --settings FILE.spwl   take the receive settings from a settings file\n"
    "  --realtime             play each recording as a live sound device, in real time\n"
    "  --stats                print audio and processing time to stderr\n"
    "  --help                 this text\n";

// Quiet played after each recording so the last character and word end.
constexpr double kTrailingSilenceS = 1.5;

struct Args {
  cli::DecodeOptions options;
  bool realtime = false;
  bool stats = false;
  std::vector<std::string> files;
};

int usageError(const std::string& message) {
  std::cerr << "sparkwheel-decode: " << message << "\n" << kUsage;
  return 2;
}

// Parses the command line; returns an exit status when the program should end at once.
std::optional<int> parseArgs(int argc, char** argv, Args& args) {
  // Settings first: each session applies the file's receive settings before the options, so
  // explicit options override what the file says. A file that cannot be read ends the program
  // before anything is decoded.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--settings") {
      if (i + 1 >= argc) return usageError("--settings needs a file");
      platform::AsciiCodePage codePage;
      CSparkwheelDoc doc(codePage);
      if (const auto result = doc.load(argv[i + 1]); !cli::settingsReadable(result)) {
        std::cerr << "sparkwheel-decode: cannot take settings from " << argv[i + 1];
        if (!result.message.empty()) std::cerr << ": " << result.message;
        std::cerr << "\n";
        return 2;
      }
      args.options.settingsFiles.emplace_back(argv[i + 1]);
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--settings") {
      ++i;
    } else if (arg == "--channel") {
      if (!value(v) || (v != "left" && v != "right")) return usageError("--channel left|right");
      args.options.channel = v == "left" ? SoundChannel::Left : SoundChannel::Right;
    } else if (arg == "--tone") {
      if (!value(v)) return usageError("--tone auto|HZ");
      if (v == "auto") {
        args.options.toneBin = cli::AutoOr::automatic();
      } else if (const auto bin = cli::toneBinForName(v)) {
        args.options.toneBin = cli::AutoOr::byHand(*bin);
      } else {
        return usageError("--tone: " + std::string(v) +
                          " is not a tone name (172, 194, ... 603 ... 948)");
      }
    } else if (arg == "--threshold") {
      if (!value(v)) return usageError("--threshold auto|DB");
      if (v == "auto") {
        args.options.threshold = cli::AutoOr::automatic();
      } else if (const auto db = platform::parseDecimal(v); db && *db >= -90 && *db <= 0) {
        args.options.threshold = cli::AutoOr::byHand(*db);
      } else {
        return usageError("--threshold: dB from -90 to 0, or auto");
      }
    } else if (arg == "--noise") {
      if (!value(v) || (v != "off" && v != "nr1" && v != "nr2"))
        return usageError("--noise off|nr1|nr2");
      args.options.noise = v == "off"   ? NoiseMode::Off
                           : v == "nr1" ? NoiseMode::Nr1
                                        : NoiseMode::Nr2;
    } else if (arg == "--qrm") {
      args.options.qrm = true;
    } else if (arg == "--gain") {
      const auto g = value(v) ? platform::parseDecimal(v) : std::nullopt;
      if (!g || *g < 1 || *g > 11) return usageError("--gain 1..11");
      args.options.gainPosition = *g;
    } else if (arg == "--speed") {
      if (!value(v)) return usageError("--speed auto|STEP");
      if (v == "auto") {
        args.options.speedStep.reset();
      } else if (const auto step = platform::parseDecimal(v); step && *step >= 0 && *step <= 31) {
        args.options.speedStep = step;
      } else {
        return usageError("--speed: a step from 0 to 31, or auto");
      }
    } else if (arg == "--aids") {
      if (!value(v) || (v != "on" && v != "off")) return usageError("--aids on|off");
      args.options.aids = v == "on";
    } else if (arg == "--realtime") {
      args.realtime = true;
    } else if (arg == "--stats") {
      args.stats = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) args.files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + std::string(arg));
    } else {
      args.files.emplace_back(arg);
    }
  }
  if (args.files.empty()) return usageError("no recording given");
  return std::nullopt;
}

// A bar on stderr while a long recording decodes; only where it cannot land in the text.
class Progress {
 public:
  explicit Progress(double totalSeconds)
      : total_(totalSeconds),
        shown_(totalSeconds > 20 && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO)) {}
  ~Progress() {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  void update(double seconds) {
    if (!shown_ || total_ <= 0) return;
    const auto now = Clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    drawn_ = true;
    const int width = 40;
    const double f = std::min(1.0, seconds / total_);
    const int filled = static_cast<int>(f * width);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %.0f/%.0f s", filled,
                 "########################################", width - filled, "",
                 static_cast<int>(f * 100), seconds, total_);
    std::fflush(stderr);
  }

 private:
  double total_;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point last_{};
};

// Standard output, where the decoded text goes as it comes (from the capture thread in real
// time). A write that fails (a full disk, `>/dev/full`) ends the run: text that cannot be
// delivered must not end in a clean exit.
class TextOutput {
 public:
  void write(std::string_view piece) {
    std::lock_guard lock(mutex_);
    if (error_ != 0) return;
    errno = 0;
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size() ||
        std::fflush(stdout) != 0)
      error_ = errno != 0 ? errno : EIO;
  }
  // Flushes what the standard streams still hold; false once anything was lost.
  bool finish() {
    std::lock_guard lock(mutex_);
    errno = 0;
    if (error_ == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
      error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
  }
  bool failed() const {
    std::lock_guard lock(mutex_);
    return error_ != 0;
  }
  // Says so on stderr and gives the status to exit with.
  int report() const {
    std::lock_guard lock(mutex_);
    std::cerr << "sparkwheel-decode: cannot write the decoded text: " << std::strerror(error_)
              << "\n";
    return 1;
  }

 private:
  mutable std::mutex mutex_;
  int error_ = 0;
};

TextOutput gOutput;

void printText(std::string_view piece) {
  gOutput.write(piece);
}

struct Outcome {
  bool ok = false;
  double audioSeconds = 0;
};

// A settings file that was readable when the command line was parsed and no longer is: the
// recording is not decoded with settings other than the ones asked for.
bool settingsStillReadable(const cli::DecodeSession& session) {
  if (!session.settingsFailure()) return true;
  std::cerr << "sparkwheel-decode: cannot take the settings any more";
  if (const auto& message = session.settingsFailure()->message; !message.empty())
    std::cerr << ": " << message;
  std::cerr << "\n";
  return false;
}

Outcome decodeFile(const std::string& path, const Args& args) {
  platform::sndfile::AudioFileReader reader;
  if (!reader.open(path)) {
    std::cerr << "sparkwheel-decode: cannot decode " << reader.error() << "\n";
    return {};
  }
  cli::DecodeSession session(args.options, printText);
  if (!settingsStillReadable(session)) return {};
  Progress progress(reader.seconds());
  std::vector<std::int16_t> block(kBlockFrames * 2);
  const int silentBlocks = static_cast<int>(kTrailingSilenceS * kSampleRate / kBlockFrames) + 1;
  int silence = 0;
  bool ended = false;
  // A recording that breaks off is played out like one that ends, so the text up to the
  // break is finished and printed before the error is told.
  while (silence < silentBlocks && !gOutput.failed()) {
    std::size_t got = ended ? 0 : reader.read(block.data(), kBlockFrames);
    if (got < static_cast<std::size_t>(kBlockFrames)) {
      ended = true;
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(2 * got), block.end(), std::int16_t{0});
      ++silence;
    }
    session.blockSink().processBlock(block.data(), session.channel());
    progress.update(static_cast<double>(reader.framesRead()) / kSampleRate);
  }
  printText("\n");
  const double seconds = static_cast<double>(reader.framesRead()) / kSampleRate;
  if (!reader.error().empty()) {
    std::cerr << "sparkwheel-decode: " << path << ": read error: " << reader.error() << "\n";
    return {false, seconds};
  }
  return {true, seconds};
}

Outcome decodeLive(const std::string& path, const Args& args) {
  using platform::sndfile::Pacing;
  platform::sndfile::SndfileCapture device(
      path, Pacing::RealTime,
      std::chrono::milliseconds(static_cast<int>(kTrailingSilenceS * 1000)));
  // The station's own capture, from the recording as its one device (the station lists it and
  // chooses it as a console's start does).
  cli::DecodeSession session(args.options, printText, &device);
  if (!settingsStillReadable(session)) return {};
  SoundCapture& capture = session.soundCapture();
  capture.setChannel(session.channel());
  if (!capture.startCapture()) {
    std::cerr << "sparkwheel-decode: cannot decode " << device.lastError() << "\n";
    return {};
  }
  Progress progress(device.seconds());
  // The guard only ends a run that stalls: one that has delivered nothing for a long while.
  // (Not one bound to the recording's length, which a recording cut short may not know.)
  constexpr auto kStalled = std::chrono::seconds(30);
  auto movedAt = Clock::now();
  double delivered = 0;
  bool played = false;
  while (!played && !gOutput.failed()) {
    played = device.waitPlayed(Clock::now() + std::chrono::milliseconds(200));
    if (const double now = device.secondsDelivered(); now > delivered) {
      delivered = now;
      movedAt = Clock::now();
    } else if (Clock::now() - movedAt > kStalled) {
      break;
    }
    progress.update(delivered);
  }
  capture.shutDown();
  printText("\n");
  const std::string error = device.lastError();
  if (!error.empty()) {
    std::cerr << "sparkwheel-decode: " << path << ": read error: " << error << "\n";
    return {false, device.secondsDelivered()};
  }
  if (gOutput.failed()) return {};
  if (!played) {
    std::cerr << "sparkwheel-decode: " << path << ": playing stalled\n";
    return {};
  }
  return {true, device.secondsDelivered()};
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (const auto status = parseArgs(argc, argv, args)) {
    return *status == 0 && !gOutput.finish() ? gOutput.report() : *status;
  }
  int status = 0;
  double audio = 0;
  const auto started = Clock::now();
  for (const auto& file : args.files) {
    const Outcome outcome = args.realtime ? decodeLive(file, args) : decodeFile(file, args);
    if (!outcome.ok) status = 1;
    audio += outcome.audioSeconds;
    if (gOutput.failed()) break;  // the text of the files left would be lost as well
  }
  if (!gOutput.finish()) status = gOutput.report();
  if (args.stats) {
    const double processing = std::chrono::duration<double>(Clock::now() - started).count();
    std::fprintf(stderr, "audio %.2f s, processing %.3f s, real-time factor %.1f\n", audio,
                 processing, processing > 0 ? audio / processing : 0.0);
  }
  return status;
}

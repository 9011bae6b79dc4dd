/*
 * Turns the command line into the settings for a decoding run, or into the status to exit with at
 * once. The arguments are walked three times: for help and version, for settings files, which are
 * tried out before anything else is judged, and then for the options and recordings in order.
 * Rules about which options go together are checked last, when all of them are known. An option
 * given twice mostly takes its last value, while settings files and recordings add up.
 */
#include "decode_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/code_page.h"
#include "platform/text_numbers.h"
#include "receive/frequency_table.h"
#include "settings/settings_document.h"

namespace sparkwheel::decode {

namespace {

// Help prints this text as it stands, so it must end in a newline. The ranges in it are written
// out again in the checks and messages of parseArgs; change both together.
constexpr std::string_view kUsage =
    "usage: sparkwheel-decode [options] FILE...\n"
    "       sparkwheel-decode [options] --device NAME|INDEX\n"
    "       sparkwheel-decode --list-devices\n"
    "Decodes Morse through Sparkwheel's receive chain and prints the text as it is decoded,\n"
    "one line per recording: recordings (WAV, FLAC, OGG; any rate), standard input (FILE -,\n"
    "e.g. arecord -f S16_LE -r 11025 -c 1 | sparkwheel-decode -) or a sound card, live\n"
    "until Ctrl-C.\n"
    "\n"
    "  --device NAME|INDEX    capture live from a sound device, by its name or its index in\n"
    "                         --list-devices (0 is the system's default input)\n"
    "  --list-devices         the sound devices, as the console's Sound device list shows them\n"
    "  --channel left|right   stereo channel to decode (default: of a recording, the one that\n"
    "                         carries the signal, else right; standard input's is chosen\n"
    "                         from its first 3 to 10 s; of a device, right)\n"
    "  --tone auto|HZ         tone to listen on: auto, or a frequency in Hz (the nearest of\n"
    "                         the tone table's 172 ... 948 Hz is used)\n"
    "  --threshold auto|DB    level threshold: auto, or dB from -90 to 0\n"
    "  --noise off|nr1|nr2    noise reduction (default nr2)\n"
    "  --qrm                  QRM comb filter on\n"
    "  --gain 1..11           input volume position (default 6)\n"
    "  --speed auto|STEP      receive speed: auto, or a speed step 0..31 (25 + 5*STEP /Min)\n"
    "  --wpm N                receive speed in words per minute, 5..36 (20 WPM = 100/Min)\n"
    "  --aids on|off          receive aids: automatic input level, tone follow and speed\n"
    "                         acquisition (default on; off is the reference chain)\n"
    "  --settings FILE.spwl   take the receive settings from a settings file\n"
    "  --realtime             play each recording as a live sound device, in real time\n"
    "  -H, --with-filename    label each line with its recording's name (default with\n"
    "                         several recordings)\n"
    "  -h, --no-filename      never label the lines\n"
    "  --stats                print each recording's channel, tone, level and threshold, and\n"
    "                         the audio and processing time, to stderr\n"
    "  --help                 this text\n"
    "  --version              the program's version\n"
    "\n"
    "Status: 0 when every recording was decoded (also when one holds no CW: stderr says so),\n"
    "1 when a recording, the device or the output failed, 2 for a usage error. Ctrl-C or\n"
    "SIGTERM ends a sound device or standard input with status 0, the text decoded so far\n"
    "written; a recording file stopped before its end gives 128 + the signal's number.\n";

// Copies the view into a string first, because a string_view cannot be joined to a literal with +.
std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// from_chars ignores the locale and stops at the first character that does not fit, so the end
// test is what refuses "600Hz". Empty text and values too large for a double give nullopt as well.
std::optional<double> parseHz(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// %g drops trailing zeros: 600.0 becomes "600" and 602.5 stays "602.5". It keeps six significant
// digits, so the 32 characters are ample.
std::string hzText(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", hz);
  return text;
}

}  // namespace

// Holds only views of the name and the usage text, both of which live as long as the program does.
const cli::Program kProgram{"sparkwheel-decode", kUsage};

// A returned value is the exit status and means stop, also after help or version with status 0;
// nullopt means go on with args. After a usage error args may be partly filled and should not be
// used.
std::optional<int> parseArgs(int argc, char** argv, Args& args) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  // Settings first: each session applies the file's receive settings before the options, so
  // explicit options override what the file says. A file that cannot be read ends the program
  // before anything is decoded.
  for (int i = 1; i < argc; ++i) {
    // After "--" even a text such as --settings is the name of a recording, as the main loop below
    // also takes it.
    if (std::string_view(argv[i]) == "--") break;
    if (std::string_view(argv[i]) == "--settings") {
      if (i + 1 >= argc) return kProgram.usageError("--settings needs a file");
      platform::AsciiCodePage codePage;
      CSparkwheelDoc doc(codePage);
      // The document is a throwaway: loading it here only shows that the file can be read, and
      // just the path is kept.
      if (const auto result = doc.load(argv[i + 1]); !cli::settingsReadable(result)) {
        std::string why = "cannot take settings from " + std::string(argv[i + 1]);
        if (!result.message.empty()) why += ": " + result.message;
        return kProgram.usageError(why);
      }
      // Several settings files are kept in the order they were given.
      args.options.settingsFiles.emplace_back(argv[i + 1]);
      ++i;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view v;
    // The option's value; false (and a usage error to return) when it has none.
    const auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      // Moves i onto the value, so the loop's own ++i goes on to the next option. The value is
      // taken whatever it looks like: in "--threshold -20" the -20 is not mistaken for an option.
      out = argv[++i];
      return true;
    };
    // arg still names the option even after value() has moved i, so the message reads, for
    // example, "--gain needs a position from 1 to 11".
    const auto needs = [&](std::string_view what) {
      return kProgram.usageError(std::string(arg) + " needs " + std::string(what));
    };
    if (arg == "--settings") {
      // The first pass has already checked and stored this file; here its name is only stepped
      // over, or it would be taken for a recording.
      ++i;
    } else if (arg == "--device") {
      // An empty name is refused here, since no later test in this function looks at the device
      // text.
      if (!value(v) || v.empty()) return needs("a device name or index (see --list-devices)");
      args.device = std::string(v);
    } else if (arg == "--list-devices") {
      args.listDevices = true;
    } else if (arg == "--channel") {
      if (!value(v)) return needs("left or right");
      if (v != "left" && v != "right")
        return kProgram.usageError("--channel takes left or right, not " + quoted(v));
      args.options.channel = v == "left" ? SoundChannel::Left : SoundChannel::Right;
    } else if (arg == "--tone") {
      if (!value(v)) return needs("auto or a frequency in Hz");
      if (v == "auto") {
        args.options.toneBin = cli::AutoOr::automatic();
      } else if (const auto named = cli::toneBinForName(v)) {
        // Names from the tone table are tried before plain numbers, so an exact table entry is
        // taken without a note.
        args.options.toneBin = cli::AutoOr::byHand(*named);
      } else if (const auto hz = parseHz(v)) {
        const auto bin = cli::toneBinForHz(*hz);
        if (!bin)
          return kProgram.usageError("--tone " + std::string(v) + ": the tones go from " +
                                     std::string(frequencyName(kMinToneBin)) + " to " +
                                     std::string(frequencyName(kMaxToneBin)) + " Hz");
        args.options.toneBin = cli::AutoOr::byHand(*bin);
        // The number was moved to the nearest tone of the table; the note lets the user be told
        // which one is really used.
        args.notes.push_back("tone " + hzText(*hz) + " Hz: using " +
                             std::string(frequencyName(*bin)) + " Hz");
      } else {
        return kProgram.usageError("--tone takes auto or a frequency in Hz, not " + quoted(v));
      }
    } else if (arg == "--threshold") {
      if (!value(v)) return needs("auto or dB from -90 to 0");
      if (v == "auto") {
        args.options.threshold = cli::AutoOr::automatic();
      } else if (const auto db = platform::parseDecimal(v); db && *db >= -90 && *db <= 0) {
        // The comparisons run only when db holds a value, and both limits, -90 and 0, are allowed.
        args.options.threshold = cli::AutoOr::byHand(*db);
      } else {
        return kProgram.usageError("--threshold takes auto or dB from -90 to 0, not " + quoted(v));
      }
    } else if (arg == "--noise") {
      if (!value(v)) return needs("off, nr1 or nr2");
      if (v != "off" && v != "nr1" && v != "nr2")
        return kProgram.usageError("--noise takes off, nr1 or nr2, not " + quoted(v));
      // The check above leaves just three texts, so whatever is not off or nr1 must be nr2.
      args.options.noise = v == "off"   ? NoiseMode::Off
                           : v == "nr1" ? NoiseMode::Nr1
                                        : NoiseMode::Nr2;
    } else if (arg == "--qrm") {
      args.options.qrm = true;
    } else if (arg == "--gain") {
      if (!value(v)) return needs("a position from 1 to 11");
      const auto g = platform::parseDecimal(v);
      if (!g || *g < 1 || *g > 11)
        return kProgram.usageError("--gain takes a position from 1 to 11, not " + quoted(v));
      args.options.gainPosition = *g;
    } else if (arg == "--speed") {
      if (!value(v)) return needs("auto or a step from 0 to 31");
      if (v == "auto") {
        // Clears a step set earlier by --speed or --wpm, which share this field: "--wpm 20 --speed
        // auto" ends up automatic.
        args.options.speedStep.reset();
      } else if (const auto step = platform::parseDecimal(v); step && *step >= 0 && *step <= 31) {
        args.options.speedStep = step;
      } else {
        return kProgram.usageError("--speed takes auto or a step from 0 to 31, not " + quoted(v));
      }
    } else if (arg == "--wpm") {
      if (!value(v)) return needs("words per minute from 5 to 36");
      const auto wpm = platform::parseDecimal(v);
      // Text that is no number and a speed without a step both end as nullopt and share one
      // message. On the usage text's scale 20 WPM is 100/Min, which is step 15 (25 + 5*15); 5 and
      // 36 WPM are steps 0 and 31.
      const auto step = wpm ? cli::stepForWpm(*wpm) : std::nullopt;
      if (!step)
        return kProgram.usageError("--wpm takes whole words per minute from 5 to 36, not " +
                                   quoted(v));
      args.options.speedStep = step;
    } else if (arg == "--aids") {
      if (!value(v)) return needs("on or off");
      if (v != "on" && v != "off")
        return kProgram.usageError("--aids takes on or off, not " + quoted(v));
      args.options.aids = v == "on";
    } else if (arg == "--realtime") {
      args.realtime = true;
    } else if (arg == "--stats") {
      args.stats = true;
    } else if (arg == "-H" || arg == "--with-filename") {
      args.labels = FileLabels::Always;
    } else if (arg == "-h" || arg == "--no-filename") {
      args.labels = FileLabels::Never;
    } else if (arg == "--") {
      // Takes all that is left as recordings, dashes or not, and leaves i at argc, which also ends
      // the outer loop.
      for (++i; i < argc; ++i) args.files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Options are compared whole, so joined forms such as --gain=5 or -Hh end here too.
      return kProgram.usageError("unknown option " + std::string(arg));
    } else {
      // A lone "-" also arrives here, because the test above wants more than one character; it
      // stands for standard input and keeps its place among the files.
      args.files.emplace_back(arg);
    }
  }
  // Checked after the loop so that the order of the arguments does not matter, and before the test
  // for a missing recording, since a listing needs none.
  if (args.listDevices) {
    if (args.device || !args.files.empty())
      return kProgram.usageError("--list-devices takes no recording and no --device");
    return std::nullopt;
  }
  // Returns before the recording test as well: a device takes the place of the files.
  if (args.device) {
    if (!args.files.empty())
      return kProgram.usageError("a sound device and recordings cannot be decoded together");
    if (args.realtime)
      return kProgram.usageError("--realtime is for recordings; a sound device is always live");
    return std::nullopt;
  }
  if (args.files.empty())
    return kProgram.usageError("no recording given (a file, - for standard input, or --device)");
  return std::nullopt;
}

}  // namespace sparkwheel::decode

/*
 * Turns the daemon's command line into a KeydOptions, and maps device names and speeds to what the
 * key rig and the engine take. parseKeydOptions runs once at the start and only checks and stores;
 * nothing is opened here. deviceTarget and stepOfWpm are also used while the daemon runs, for ESC
 * 8 and ESC 2, so both depend on their arguments alone.
 */
#include "keyd_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "common/numbers.h"
#include "receive/speed_scale.h"

namespace sparkwheel::cli::keyd {

namespace {

// Shared by the -s check and the clamp in stepOfWpm. The "5..36" in the usage and error texts is
// written out by hand and does not follow these.
constexpr int kMinWpm = SpeedScale::kMinWpm, kMaxWpm = SpeedScale::kMaxWpm;

}  // namespace

// main.cpp calls this while its globals are initialised, before main runs, so it must not depend
// on another file's globals. The defaults and ranges in the text are literals, to be changed
// together with the constants.
std::string keydUsage() {
  return "usage: sparkwheel-keyd [options]\n"
         "A keying daemon that speaks the cwdaemon UDP protocol: loggers that key through\n"
         "cwdaemon (Tlf, QLog, CQRLOG, fldigi, ...) key the station's key line through it.\n"
         "Each datagram is text to key, or ESC and a command: 0 reset, 2 speed WPM, 3 tone HZ,\n"
         "4 abort, 5 exit, 6 word mode, 7 weight -50..50, 8 device, a PTT 1|0, c tune SECONDS,\n"
         "d PTT delay MS, h TEXT (\"h\" TEXT is sent back once the next text is keyed); a text\n"
         "ending in ^ is sent back once keyed. Other commands are logged and ignored.\n"
         "Options:\n"
         "  -p, --port PORT      UDP port (default 6789; 0: any free port)\n"
         "  --listen ADDR        the address to listen on (default 127.0.0.1, this machine\n"
         "                       only). Anyone who can reach the port can key the\n"
         "                       transmitter: open it to the network (0.0.0.0) only where\n"
         "                       every host on it may do so\n"
         "  -d, --device DEVICE  the serial port that keys: ttyS0, ttyUSB0, a path, COM1..COM15;\n"
         "                       kyrolink: the USB keyer; null: no line (with --trace)\n"
         "  --line RTS|DTR       the serial line that keys (default DTR, as cwdaemon); the other\n"
         "                       one is PTT\n"
         "  --keyer              key the USB keyer through kyrolink (as -d kyrolink)\n"
         "  -n, --nofork         stay in the foreground and log to standard error (otherwise\n"
         "                       the daemon goes to the background and logs to syslog)\n"
         "  -s, --wpm WPM        the start speed, 5..36 words per minute (default 24)\n"
         "  --sidetone           play the sidetone on the default sound output\n"
         "  --tone HZ            sidetone frequency (default 800; ESC 3 changes it)\n"
         "  --trace              print each line change on standard output: ms since start,\n"
         "                       KEY down/up, PTT on/off\n"
         "  --help, --version    this text, the program's version\n"
         "The port is printed once it is bound: \"listening on ADDR port N\". Key and PTT\n"
         "come down on an abort, an exit, a signal (SIGTERM, Ctrl-C, ...) and when the port\n"
         "or keyer refuses an operation (the text being keyed is then dropped).\n"
         "Exit status: 0 stopped by ESC 5 or a signal, key and PTT up; 1 a failure; 2 a\n"
         "usage error.\n";
}

std::optional<KeyTarget> deviceTarget(const std::string& device, const std::string& line) {
  if (device.empty()) return std::nullopt;
  KeyTarget t;
  t.line = line;
  // Port and keyer keep KeyTarget's defaults; only the line name is filled in.
  if (device == "null") return t;
  if (device == "kyrolink") {
    t.keyer = true;
    return t;
  }
  // Only the prefix is compared, in all capitals or all small letters, and something must follow
  // it: "COM3" stands as it is, while "COM" alone becomes "/dev/COM".
  const bool comName =
      device.size() > 3 && (device.compare(0, 3, "COM") == 0 || device.compare(0, 3, "com") == 0);
  t.port = device.find('/') == std::string::npos && !comName ? "/dev/" + device : device;
  return t;
}

// Steps count up from 0 at the slowest speed: 24 WPM gives step 19, and 40 WPM is brought to 36,
// step 31, with clamped set so that the caller can log it.
StepOfWpm stepOfWpm(int wpm) {
  const int clamped = std::clamp(wpm, kMinWpm, kMaxWpm);
  return {clamped - kMinWpm, clamped != wpm};
}

// Stops at the first error and returns it with the options read so far. An option given twice
// keeps its last value.
KeydParse parseKeydOptions(const std::vector<std::string>& args) {
  KeydParse r;
  KeydOptions& o = r.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    // Takes the next argument whatever it looks like, so "-d --trace" names a device "--trace".
    // Advancing i keeps the loop from reading the value as an option; a still refers to the option
    // itself.
    const auto value = [&]() {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "-p" || a == "--port") {
      if (!value()) return r;
      const auto port = parseWholeNumber(v);
      // The comma expression stores the message first, then returns r.
      if (!port || *port < 0 || *port > 65535) return r.error = a + " must be 0..65535", r;
      o.port = *port;
    } else if (a == "--listen") {
      if (!value()) return r;
      if (v.empty()) return r.error = "--listen needs an address", r;
      // Whether this is a numeric address shows only in bindSocket, which resolves no host names.
      o.listen = v;
    } else if (a == "-d" || a == "--device") {
      if (!value()) return r;
      if (v.empty()) return r.error = a + " needs a device name", r;
      o.device = v;
    } else if (a == "--line") {
      if (!value()) return r;
      if (v != "RTS" && v != "DTR") return r.error = "--line must be RTS or DTR", r;
      o.line = v;
    } else if (a == "--keyer") {
      o.keyer = true;
    } else if (a == "-n" || a == "--nofork") {
      o.foreground = true;
    } else if (a == "-s" || a == "--wpm") {
      if (!value()) return r;
      const auto wpm = parseWholeNumber(v);
      // Refused here, whereas a speed sent later by ESC 2 is clamped.
      if (!wpm || *wpm < kMinWpm || *wpm > kMaxWpm)
        return r.error = a + " must be 5..36 words per minute", r;
      o.wpm = *wpm;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--sidetone") {
      o.sidetone = true;
    } else if (a == "--tone") {
      if (!value()) return r;
      const auto hz = parseDecimal(v);
      // Narrower than ESC 3, which also takes 0 for no sidetone and up to 4000.
      if (!hz || *hz < 100 || *hz > 3000) return r.error = "--tone must be 100..3000 Hz", r;
      o.toneHz = *hz;
    } else {
      return r.error = (a.starts_with("-") ? "unknown option " : "unexpected argument ") + a, r;
    }
  }
  // Comes before the checks below, or --help alone would fail with "nothing to key".
  if (o.help) return r;
  if (o.keyer && o.device) return r.error = "-d and --keyer exclude each other", r;
  // "-d null" counts as a device here, so it passes even without --trace.
  if (!o.keyer && !o.device && !o.trace && !o.sidetone)
    return r.error = "nothing to key: give -d DEVICE, --keyer, --sidetone or --trace", r;
  return r;
}

}  // namespace sparkwheel::cli::keyd

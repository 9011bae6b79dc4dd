// A stand-in for HamLog on the local window bus: a window of class "TThwin" that keeps a
// current entry and a saved log, answers read requests with copy-data replies to the
// requesting window, and prints every command it receives, one line each:
//   <command> [<payload as text>]
// ASCII and ANSI (CP932) payloads are printed as UTF-8 without their terminator.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/program.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/window_bus.h"
#include "platform/utf8.h"

namespace {

using namespace sparkwheel::platform;

// A signal handler may write a volatile sig_atomic_t, and the main loop reads it between
// dispatches.
volatile sig_atomic_t gStop = 0;
void onSignal(int) {
  gStop = 1;
}

// Texts are held as UTF-8 in the layout the sender used. Date and time are taken apart only when
// the entry is written as ADIF.
struct Entry {
  std::string call, date, time, sent, received, mode, name, qth, code, region;
};

struct Options {
  bool utc = false;
  std::string logPath;
  std::string initialCall;
  bool readOnlyCall = false;  // ignores command 1, so a probe never reads "****" back
  // --exit-on refuses negative numbers, so -1 is free to mean that the option was not given.
  long exitOn = -1;           // exits without answering when this command arrives
  std::string busDir;
};

constexpr std::string_view kUsage =
    "usage: hamlog-sim [--utc] [--log FILE] [--call TEXT] [--read-only-call]\n"
    "                  [--exit-on COMMAND] [--bus-dir DIR]\n"
    "A HamLog stand-in (window class \"TThwin\") on the Sparkwheel window bus. It prints\n"
    "\"ready HANDLE\", then one line per command received.\n"
    "  --utc               report UTC times (HamLog's UTC setting)\n"
    "  --log FILE          append each saved entry to FILE as ADIF (its folder must exist)\n"
    "  --call TEXT         the current entry's call at the start\n"
    "  --read-only-call    ignore writes of the call (a HamLog that fails the probe)\n"
    "  --exit-on COMMAND   exit without answering when COMMAND arrives\n"
    "  --bus-dir DIR       the bus folder (default $SPARKWHEEL_BUS_DIR, then\n"
    "                      $XDG_RUNTIME_DIR/sparkwheel)\n";

constexpr sparkwheel::cli::Program kProgram{"hamlog-sim", kUsage};

// The text ends at the first zero byte, or at the end of the payload if there is none. CP932
// characters each fit in one UTF-16 unit, so the units can be converted one at a time without
// joining surrogate pairs.
std::string toUtf8(const NarrowCodePage& codePage, const std::vector<std::uint8_t>& bytes) {
  std::string raw(bytes.begin(), bytes.end());
  if (const auto zero = raw.find('\0'); zero != std::string::npos) raw.resize(zero);
  std::string out;
  for (const char16_t c : codePage.toUtf16(raw)) appendUtf8(out, c);
  return out;
}

// CALL with JA1ABC gives "<CALL:6>JA1ABC ", the length being the value's size in bytes. An empty
// value gives an empty string, which leaves the field out of the record.
std::string adifField(const char* name, const std::string& value) {
  if (value.empty()) return {};
  std::string field = "<";
  field.append(name).append(":").append(std::to_string(value.size())).append(">");
  return field.append(value).append(" ");
}

void appendAdif(const std::string& path, const Entry& e) {
  std::ifstream probe(path);
  // A missing file and an empty one both need the header. This has to be found out before the
  // append below, which creates the file.
  const bool fresh = !probe.good() || probe.peek() == std::ifstream::traits_type::eof();
  probe.close();
  std::ofstream out(path, std::ios::app);
  // The entry then stays out of the file, but the simulator keeps running and still counts it as
  // saved.
  if (!out) {
    std::fprintf(stderr, "hamlog-sim: cannot append to %s\n", path.c_str());
    return;
  }
  if (fresh) out << "hamlog-sim log\n<ADIF_VER:5>3.1.0 <PROGRAMID:10>hamlog-sim <EOH>\n";
  std::string date, time;
  // A date such as 24/03/17 becomes 20240317: two digits each are taken from offsets 0, 3 and 6,
  // with 20 put in front. Any other length leaves the date empty, so QSO_DATE is omitted.
  if (e.date.size() == 8)
    date = std::string("20").append(e.date, 0, 2).append(e.date, 3, 2).append(e.date, 6, 2);
  // 09:05 becomes 0905. The length check keeps both substr calls in range, and whatever follows
  // the minutes is ignored.
  if (e.time.size() >= 5) time = e.time.substr(0, 2) + e.time.substr(3, 2);
  // ADIF's name for A1A is CW. The QTH field falls back to the code when no place name was
  // entered.
  out << adifField("CALL", e.call) << adifField("QSO_DATE", date) << adifField("TIME_ON", time)
      << adifField("RST_SENT", e.sent) << adifField("RST_RCVD", e.received)
      << adifField("MODE", e.mode == "A1A" ? std::string("CW") : e.mode)
      << adifField("NAME", e.name) << adifField("QTH", e.qth.empty() ? e.code : e.qth) << "<EOR>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue =
        arg == "--log" || arg == "--call" || arg == "--exit-on" || arg == "--bus-dir";
    // Checked once for all four options, so the argv[++i] reads below cannot run past the last
    // argument.
    if (takesValue && i + 1 >= argc) return kProgram.usageError(arg + " needs a value");
    if (arg == "--utc") {
      options.utc = true;
    } else if (arg == "--read-only-call") {
      options.readOnlyCall = true;
    } else if (arg == "--log") {
      options.logPath = argv[++i];
    } else if (arg == "--call") {
      options.initialCall = argv[++i];
    } else if (arg == "--exit-on") {
      const std::string value = argv[++i];
      char* end = nullptr;
      // strtol reports overflow through errno but does not clear it on success, so an older error
      // would look like a bad number.
      errno = 0;
      options.exitOn = std::strtol(value.c_str(), &end, 10);
      // The whole value must be a decimal number. "16x" stops at the x, and so does "0x80012",
      // which has to be given as 524306. An empty value would otherwise parse as 0.
      if (value.empty() || *end != '\0' || errno != 0 || options.exitOn < 0)
        return kProgram.usageError("--exit-on takes a command number, not \"" + value + "\"");
    } else if (arg == "--bus-dir") {
      options.busDir = argv[++i];
    } else if (arg == "-h") {
      return kProgram.printHelp();
    } else {
      return kProgram.usageError("unknown option " + arg);
    }
  }
  // Said at the start rather than at the first save, and no folder is made for the log.
  if (!options.logPath.empty()) {
    if (const std::string problem = sparkwheel::cli::outputFolderProblem(options.logPath);
        !problem.empty())
      return kProgram.fail(problem);
    // With an error code the check does not throw, and a log that does not exist yet is simply not
    // a folder.
    std::error_code ec;
    if (std::filesystem::is_directory(options.logPath, ec))
      return kProgram.fail("cannot write " + options.logPath + ": it is a folder; give a file");
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The bus's own thread is made with the two blocked, so they always reach this thread, whose
  // loop looks at the flag; one landing in the bus thread's wait would never be seen here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // A new thread inherits the signal mask of its creator, so the bus has to be built between the
  // blocking and the unblocking.
  posix::WindowBus bus(options.busDir);
  // A stop signal that arrived in the meantime has stayed pending and is delivered now, so it is
  // not lost.
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  if (!bus.ready()) return 1;  // the bus said why
  const posix::IconvCodePage codePage;
  const posix::IconvAnsiEncoder encoder;
  Entry entry;
  entry.call = options.initialCall;
  std::vector<Entry> saved;

  // Returns 0 for a message that is not copy data and 1 for a command, including one the switch
  // does not know. It works on the entry, the log and the converters by reference, so they have to
  // outlive the window.
  const auto handler = [&](WindowHandle self, const WindowMessage& m) -> LResult {
    if (m.message != kWmCopyData || !m.copyData) return 0;
    const std::uint64_t command = m.copyData->dwData;
    const std::string text = toUtf8(codePage, m.copyData->bytes);
    if (static_cast<long>(command) == options.exitOn) {
      std::printf("%llu (exiting)\n", static_cast<unsigned long long>(command));
      // _Exit does not flush the standard streams, so the line above would be lost in a pipe.
      std::fflush(stdout);
      std::_Exit(3);  // as if HamLog crashed in the middle of the exchange
    }
    // The test is on the bytes, not the text: a payload holding only a terminator still prints the
    // space after the number.
    if (m.copyData->bytes.empty())
      std::printf("%llu\n", static_cast<unsigned long long>(command));
    else
      std::printf("%llu %s\n", static_cast<unsigned long long>(command), text.c_str());
    // Output to a pipe is buffered, so this lets a reader see the command before any reply goes
    // out.
    std::fflush(stdout);

    // Sends the value to the window named in wParam as CP932 text with a closing zero. The answer
    // repeats the request's command number, which tells the requester what it answers, and the
    // send waits at most three seconds.
    const auto reply = [&](const std::string& value) {
      // A request naming this window as the one to answer would have it answer itself, and
      // each answer is another read request: say so and leave it unanswered.
      if (static_cast<WindowHandle>(m.wParam) == self) {
        std::fprintf(stderr,
                     "hamlog-sim: read request %llu names hamlog-sim itself as the "
                     "reply window; not answered\n",
                     static_cast<unsigned long long>(command));
        return;
      }
      std::string bytes = encoder.fromUtf8(value);
      bytes.push_back('\0');
      WindowMessage answer;
      answer.message = kWmCopyData;
      answer.wParam = self;
      answer.copyData = CopyData{command, {bytes.begin(), bytes.end()}};
      bus.sendTimeout(static_cast<WindowHandle>(m.wParam), answer, std::chrono::seconds(3));
    };
    // The read commands for stored fields lie 100 above the matching writes: 101 reads what 1
    // wrote, 108 what 8 wrote, and likewise 111 and 112. 103 breaks the pattern and reports the
    // time setting instead of the entry's time.
    switch (command) {
      case 1:
        // A write that is ignored is still printed and answered with 1, so the sender can notice
        // it only by reading the call back with 101.
        if (!options.readOnlyCall) entry.call = text;
        break;
      case 2:
        entry.date = text;
        break;
      case 3:
        entry.time = text;
        break;
      case 4:
        entry.sent = text;
        break;
      case 5:
        entry.received = text;
        break;
      case 7:
        entry.mode = text;
        break;
      case 8:
        entry.code = text;
        break;
      case 11:
        entry.name = text;
        break;
      case 12:
        entry.qth = text;
        break;
      case 16:
        // The new entry is wholly empty; a call given with --call is not put back.
        entry = Entry{};
        break;
      case 23:
        std::printf("PTT on\n");
        break;
      case 24:
        std::printf("PTT off\n");
        break;
      case 25:
        entry.region = "foreign";
        break;
      case 26:
        entry.region = "domestic";
        break;
      case 101:
        reply(entry.call);
        break;
      case 103:
        reply(options.utc ? "Time=U" : "Time=J");
        break;
      case 108:
        reply(entry.code);
        break;
      case 111:
        reply(entry.name);
        break;
      case 112:
        reply(entry.qth);
        break;
      case 0x00030001:
        entry.call = text;
        break;
      case 0x00080012:
        // The entry is stored, appended to the file and named in the output before it is emptied,
        // since all three steps read it.
        saved.push_back(entry);
        if (!options.logPath.empty()) appendAdif(options.logPath, entry);
        std::printf("saved %s (%zu in the log)\n", entry.call.c_str(), saved.size());
        entry = Entry{};
        break;
      default:
        break;
    }
    std::fflush(stdout);
    return 1;
  };
  const WindowHandle window = bus.createWindow("TThwin", "Turbo HAMLOG (hamlog-sim)", handler);
  if (window == 0) {
    std::fprintf(stderr, "hamlog-sim: could not make its window in %s\n", bus.directory().c_str());
    return 1;
  }
  // Printed only once the window exists, so a script that waits for this line can use the handle,
  // given as eight hex digits, straight away.
  std::printf("ready %08x%s\n", static_cast<unsigned>(window), options.utc ? " utc" : "");
  std::fflush(stdout);
  while (!gStop) bus.dispatchPending(std::chrono::milliseconds(100));
  // The window goes first, while the objects its handler refers to are still alive. They were
  // declared after the bus and are therefore destroyed before it.
  bus.destroyWindow(window);
  return 0;
}

// sparkwheel-log: the console's logging links, driven from the command line. Each run is one
// console session: a station whose window is on the local window bus (SPARKWHEEL_BUS_DIR
// honoured), QSO fields filled from the options, and the station's QSO, SAVE and Clear doing
// what the console's buttons do.
// Lines the links write into the receive pane go to stdout; message boxes go to stderr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/null_services.h"
#include "common/plain_messages.h"
#include "common/program.h"
#include "loglinks/hamlog_link.h"
#include "loglinks/link_timer.h"
#include "loglinks/logger32_link.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/system_clock.h"
#include "platform/posix/window_bus.h"
#include "platform/virtual/virtual_timer.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"
#include "station/memory/memory_station.h"
#include "station/station.h"

namespace {

using namespace sparkwheel;
using SteadyClock = std::chrono::steady_clock;

constexpr int kFailed = cli::kExitFailed;
constexpr int kDefaultTimeoutS = 20;
constexpr int kMaxTimeoutS = 3600;

constexpr std::string_view kUsageText =
    "usage: sparkwheel-log hamlog qso --call CALL [--name NAME] [--qth QTH] [--sent RST]\n"
    "                                 [--received RST] [--mode cw|a1a|none] [--no-time]\n"
    "                                 [--save]\n"
    "       sparkwheel-log hamlog save | clear | read call|name|qth\n"
    "       sparkwheel-log logger32 qso --call CALL [--name NAME] [--qth QTH] [--sent RST]\n"
    "                                   [--received RST] [--save] [--timeout S]\n"
    "       sparkwheel-log logger32 save | clear [--timeout S]\n"
    "Hands a QSO to HamLog or Logger32 as the console's QSO, SAVE and Clear buttons do.\n"
    "hamlog qso presses QSO twice, as an operator does: the first press makes a new entry\n"
    "with the fields, the second stamps the date and time; --no-time stops after the first\n"
    "(--again, which asked for the second press, is still taken). --save then saves the\n"
    "entry, all in this run. hamlog save alone saves HamLog's entry when it has a call.\n"
    "--mode is the logged mode (default none). The call is taken in capitals, as the\n"
    "console's call field takes it.\n"
    "logger32 runs the channel handshake first and gives up after --timeout seconds\n"
    "(default 20).\n"
    "Exit status: 0 done, 1 the link failed, 2 usage.\n";

constexpr cli::Program kProgram{"sparkwheel-log", kUsageText};

int usageError(const std::string& why) {
  return kProgram.usageError(why);
}

// Letters in capitals, the rest as given: the console's call field holds nothing else.
std::string inCapitals(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

struct Options {
  std::string program;                     // "hamlog" or "logger32"
  std::string action;                      // "qso", "save", "clear", "read"
  std::string field;                       // what "read" asks for
  std::map<std::string, std::string> qso;  // "--call" ... "--received" as given
  bool stamp = true;                       // the second QSO press, which stamps the date and time
  bool save = false;                       // the SAVE press after the QSO press(es) of this run
  char mode = 'N';
  int timeoutS = kDefaultTimeoutS;
};

const std::vector<std::string_view> kQsoOptions = {"--call", "--name", "--qth", "--sent",
                                                   "--received"};

// The QSO commands HamLog answers with a field, by the name the operator gives.
struct FieldRequest {
  std::string_view name;
  std::uint64_t command;
};
constexpr FieldRequest kFieldRequests[] = {
    {"call", hamlog::kReadCall}, {"name", hamlog::kReadName}, {"qth", hamlog::kReadQth}};

// Returns the usage status with the reason printed, or 0 when the options are complete.
int parse(int argc, char** argv, Options& o) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0].rfind('-', 0) == 0)
    return usageError("unknown option " + args[0] + " (the logging program comes first)");
  if (args.size() < 2) return usageError("a program (hamlog, logger32) and an action are needed");
  o.program = args[0];
  o.action = args[1];
  const bool hamlog = o.program == "hamlog";
  if (!hamlog && o.program != "logger32")
    return usageError("unknown logging program \"" + o.program + "\"");
  const bool known = o.action == "qso" || o.action == "save" || o.action == "clear" ||
                     (hamlog && o.action == "read");
  if (!known) return usageError("unknown action \"" + o.action + "\" for " + o.program);
  std::size_t i = 2;
  if (o.action == "read") {
    if (args.size() < 3) return usageError("read needs a field: call, name or qth");
    o.field = args[2];
    const bool field = std::any_of(std::begin(kFieldRequests), std::end(kFieldRequests),
                                   [&](const FieldRequest& r) { return r.name == o.field; });
    if (!field) return usageError("unknown field \"" + o.field + "\" (call, name or qth)");
    i = 3;
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    const bool qsoOption =
        std::find(kQsoOptions.begin(), kQsoOptions.end(), arg) != kQsoOptions.end();
    if (qsoOption && o.action == "qso") {
      if (!hasValue) return usageError(arg + " needs a value");
      o.qso[arg] = args[++i];
      if (arg == "--call") o.qso[arg] = inCapitals(o.qso[arg]);
    } else if (arg == "--again" && hamlog && o.action == "qso") {
      o.stamp = true;
    } else if (arg == "--no-time" && hamlog && o.action == "qso") {
      o.stamp = false;
    } else if (arg == "--save" && o.action == "qso") {
      o.save = true;
    } else if (arg == "--mode" && hamlog && o.action == "qso") {
      if (!hasValue) return usageError("--mode needs a value");
      const std::string& mode = args[++i];
      if (mode == "cw") {
        o.mode = 'C';
      } else if (mode == "a1a") {
        o.mode = 'A';
      } else if (mode == "none") {
        o.mode = 'N';
      } else {
        return usageError("--mode takes cw, a1a or none, not \"" + mode + "\"");
      }
    } else if (arg == "--timeout" && !hamlog) {
      if (!hasValue) return usageError("--timeout needs a number of seconds");
      const std::string& value = args[++i];
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 1 || seconds > kMaxTimeoutS)
        return usageError("--timeout takes whole seconds from 1 to " +
                          std::to_string(kMaxTimeoutS) + ", not \"" + value + "\"");
      o.timeoutS = static_cast<int>(seconds);
    } else {
      return usageError("\"" + arg + "\" does not go with " + o.program + " " + o.action);
    }
  }
  if (o.action == "qso" && !o.qso.count("--call")) return usageError("qso needs --call");
  return 0;
}

// The console's window timer, run by our own loop: a tick is due once its period has passed.
class LoopTimer final : public LinkTimer {
 public:
  void start(int periodMs) override {
    period_ = std::chrono::milliseconds(periodMs);
    due_ = SteadyClock::now() + period_;
    armed_ = true;
  }
  void stop() override { armed_ = false; }
  // The first search runs at once rather than a whole search period after the start.
  void dueNow() { due_ = SteadyClock::now(); }
  bool armed() const { return armed_; }
  SteadyClock::time_point due() const { return due_; }
  // True when a tick is due; the next one is armed first, so a start or stop inside the tick
  // has the last word.
  bool takeDueTick(SteadyClock::time_point now) {
    if (!armed_ || now < due_) return false;
    due_ = now + period_;
    return true;
  }

 private:
  bool armed_ = false;
  std::chrono::milliseconds period_{0};
  SteadyClock::time_point due_{};
};

// Whole receive-pane lines to stdout as they are written.
class PaneLines {
 public:
  explicit PaneLines(platform::memory::MemoryRichTextPane& pane) {
    pane.setInsertObserver([this](const std::string& inserted) {
      for (const char c : inserted) {
        if (c != '\r') {
          partial_ += c;
          continue;
        }
        emit();
      }
    });
  }
  ~PaneLines() { emit(); }
  PaneLines(const PaneLines&) = delete;
  PaneLines& operator=(const PaneLines&) = delete;
  const std::string& lastLine() const { return last_; }

 private:
  void emit() {
    if (partial_.empty()) return;
    std::printf("%s\n", partial_.c_str());
    std::fflush(stdout);
    last_ = partial_;
    partial_.clear();
  }
  std::string partial_, last_;
};

std::string withoutLineEnd(std::string_view line) {
  return std::string(line.substr(0, line.find('\r')));
}

// One console session: a station on memory controls whose window is on the local bus. The
// keying timer is virtual and never started: a run keys nothing and captures nothing.
struct Console {
  explicit Console(const Options& o) {
    if (!bus.ready()) return;  // the bus has said why on stderr
    station.emplace(c.controls(),
                    StationServices{ui, keyingTimer, clock, audio, ports, libraries, shell, bus,
                                    files, codePage, encoder, timer},
                    console);
    lines.emplace(c.receivePane);
    // The console's options before a settings file, with the logging program and the logged
    // mode from the command line, put in force as the option dialog's OK would.
    OptionString options;
    options.set(OptionString::kLoggingProgram, o.program == "hamlog" ? 'H' : 'L');
    options.set(OptionString::kLoggedMode, o.mode);
    station->applyDialogOptions(options.text(), [](char) {});
    const auto field = [&](const char* name) {
      const auto it = o.qso.find(name);
      return it == o.qso.end() ? std::string() : it->second;
    };
    c.hisCall.setText(field("--call"));
    c.hisName.setText(field("--name"));
    c.hisQth.setText(field("--qth"));
    c.reportSent.setText(field("--sent"));
    c.reportReceived.setText(field("--received"));
    c.save.setEnabled(false);
  }
  ~Console() { showBoxes(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // False (with the reason on stderr) when the bus or the station's window is unusable.
  bool open() {
    if (!station) return false;
    if (station->window() == 0) return fail("could not make a window in " + bus.directory());
    return true;
  }

  static bool fail(const std::string& why) {
    kProgram.error(why);
    return false;
  }

  // A box with the default caption, icon and buttons, as the links show theirs.
  void tell(std::string_view text) {
    c.messageBox.show(text, "Sparkwheel", {}, {});
    showBoxes();
  }
  // The boxes shown since the last call, to stderr in plain words: called after every press,
  // and a press shows a box only as its last word, so they keep their place among the pane's
  // lines.
  void showBoxes() {
    const auto shown = c.messageBox.shown();
    for (; boxesShown_ < shown.size(); ++boxesShown_)
      fail(cli::plainMessage(shown[boxesShown_].text));
  }
  bool linkFailed() const { return !c.messageBox.shown().empty(); }

  HamLogLink& hamlog() { return station->hamLog(); }
  Logger32Link& logger32() { return station->logger32(); }

  platform::posix::WindowBus bus;
  platform::memory::MemoryUiDispatcher ui;
  platform::virtualtime::VirtualTimer keyingTimer;
  platform::posix::SystemClock clock;
  platform::memory::MemoryAudioCapture audio;
  platform::memory::MemorySerialPorts ports{clock};
  platform::memory::MemoryLibraryLoader libraries;
  cli::NoShell shell;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  LoopTimer timer;
  memory::MemoryStationControls c;
  memory::WindowlessConsole console;
  std::optional<Station> station;
  std::optional<PaneLines> lines;

 private:
  std::size_t boxesShown_ = 0;
};

// HamLog's answer to a field request, through the link's own request; nullopt (with the box
// shown) when HamLog is not running or did not answer.
std::optional<std::string> readHamLogField(Console& c, std::uint64_t command) {
  platform::TextEdit& target = command == hamlog::kReadCall   ? c.c.hisCall
                               : command == hamlog::kReadName ? c.c.hisName
                                                              : c.c.hisQth;
  if (c.hamlog().findHamLog() == 0) {
    c.tell(HamLogLink::kStartHamLog);
    return std::nullopt;
  }
  // A reply never holds a zero byte, so a field that keeps one was never answered.
  const std::string unanswered(1, '\0');
  target.setText(unanswered);
  c.hamlog().requestHamLogField(command);
  std::string text = target.text();
  if (text == unanswered) {
    c.tell(HamLogLink::kCantSend);
    return std::nullopt;
  }
  return text;
}

// SAVE in a run of its own. The console allows it only after its own QSO press handed the
// entry over; that press was an earlier run, so HamLog's entry must show it instead: an entry
// without a call was never handed over (or is already saved), and saving it would put an empty
// contact into the log.
int hamlogSave(Console& c) {
  const auto call = readHamLogField(c, hamlog::kReadCall);
  if (!call) return kFailed;
  if (call->empty()) {
    c.tell(HamLogLink::kPushQsoFirst);
    return kFailed;
  }
  const platform::WindowHandle hamlog = c.hamlog().findHamLog();
  if (hamlog == 0) {
    c.tell(HamLogLink::kStartHamLog);
    return kFailed;
  }
  if (!c.hamlog().probeHamLog()) {
    c.tell(HamLogLink::kCantSend);
    return kFailed;
  }
  platform::WindowMessage message;
  message.message = platform::kWmCopyData;
  message.wParam = c.station->window();
  message.copyData = platform::CopyData{hamlog::kSave, {}};
  if (!c.bus.sendTimeout(hamlog, message, hamlog::kSendTimeout)) {
    c.tell(HamLogLink::kCantSend);
    return kFailed;
  }
  return 0;
}

int runHamLog(Console& c, const Options& o) {
  if (o.action == "save") return hamlogSave(c);
  if (o.action == "read") {
    const auto request = std::find_if(std::begin(kFieldRequests), std::end(kFieldRequests),
                                      [&](const FieldRequest& r) { return r.name == o.field; });
    const auto text = readHamLogField(c, request->command);
    if (!text) return kFailed;
    std::printf("%s\n", text->c_str());
    return 0;
  }
  if (o.action == "clear") {
    // The console's Clear empties its own fields even without HamLog; a run has only
    // HamLog's entry to clear, so without HamLog it did nothing and says so.
    if (c.hamlog().findHamLog() == 0) {
      c.tell(HamLogLink::kStartHamLog);
      return kFailed;
    }
    c.station->clearQso();
  } else {
    c.station->qso(false);
    if (o.stamp && !c.linkFailed()) c.station->qso(false);
    if (o.save && !c.linkFailed()) c.station->save(false);
  }
  return c.linkFailed() ? kFailed : 0;
}

// The channel handshake, paced by the link timer, with the bus dispatched in between.
bool connectLogger32(Console& c, int timeoutS) {
  const auto giveUp = SteadyClock::now() + std::chrono::seconds(timeoutS);
  const std::string unable = withoutLineEnd(Logger32Link::kUnable);
  c.logger32().startLogger32Search();
  c.timer.dueNow();
  while (!(c.logger32().logger32Connected() && c.logger32().recordWindow() != 0)) {
    if (c.lines->lastLine() == unable) return false;  // every channel refused: said in the pane
    const auto now = SteadyClock::now();
    if (now >= giveUp)
      return Console::fail("no connection to Logger32 within " + std::to_string(timeoutS) + " s");
    if (c.timer.takeDueTick(now)) {
      c.logger32().onLinkTimer();
      continue;
    }
    auto wait = giveUp - now;
    if (c.timer.armed()) wait = std::min(wait, c.timer.due() - now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait);
    c.bus.dispatchPending(
        std::clamp(ms, std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
  }
  return true;
}

int runLogger32(Console& c, const Options& o) {
  if (!connectLogger32(c, o.timeoutS)) return kFailed;
  if (o.action == "qso") {
    c.station->qso(false);
    if (o.save && !c.linkFailed()) c.station->save(false);
  } else if (o.action == "save") {
    c.station->save(false);
  } else {
    c.station->clearQso();
  }
  return c.linkFailed() ? kFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  if (argc == 2 && std::string_view(argv[1]) == "-h") return kProgram.printHelp();
  Options options;
  if (const int parsed = parse(argc, argv, options); parsed != 0) return parsed;
  Console console(options);
  if (!console.open()) return kFailed;
  return options.program == "hamlog" ? runHamLog(console, options) : runLogger32(console, options);
}

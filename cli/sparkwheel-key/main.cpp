// sparkwheel-key: keys a text through a whole station, exactly as the console
// would send it from its transmit pane, into a serial port's line, the USB
// keyer, a sidetone recording or a trace of the line changes.
// Recordings and traces run on virtual time and finish at once; a port or keyer
// runs on the real timer.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/keyed_tone.h"
#include "common/plain_messages.h"
#include "common/program.h"
#include "key_options.h"
#include "key_rig.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/posix/system_clock.h"
#include "platform/text_numbers.h"
#include "platform/virtual/virtual_timer.h"
#include "settings/settings_document.h"
#include "settings/settings_slots.h"
#include "sidetone_output.h"
#include "station/memory/memory_station.h"
#include "station/station.h"
#include "transmit/key_line.h"
#include "transmit/keying_options.h"

namespace {

using namespace sparkwheel;

// Virtual time allowed for one text: far more than any macro takes at the
// slowest speed.
constexpr long long kVirtualLimitMs = 24LL * 3600 * 1000;
// Keyed standard input is dropped from the transmit pane past this length.
constexpr int kPaneRestartLength = 4096;

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onSignal(int) {
  gInterrupted = 1;
}

const cli::Program kProgram{"sparkwheel-key", ""};

int fail(const std::string& message) {
  return kProgram.fail(message);
}

// The trace and the sidetone recording, fed with the line changes while the
// text is keyed: the trace is printed and the recording written as they come,
// so that memory stays the same for a text of any length. A write that fails (a
// full disk, `>/dev/full`) is remembered and ends the run with a message; a
// recording that is not finished is removed.
class ChangeOutputs {
 public:
  ChangeOutputs(const cli::KeyOptions& o, bool live)
      : trace_(o.trace),
        live_(live),
        wavPath_(o.wav),
        shape_(toneShape(o)),
        renderer_(shape_, [this](const float* samples, std::size_t count) {
          return wav_.write(samples, count);
        }) {}

  // Creates the recording before anything is keyed: "" or why it cannot be
  // written.
  std::string open() {
    if (!wavPath_) return {};
    // A mistyped folder is said as such; no folder is made for the recording.
    if (std::string problem = cli::outputFolderProblem(*wavPath_); !problem.empty()) return problem;
    return wav_.create(*wavPath_, shape_.sampleRate);
  }

  void take(const std::vector<cli::LineChange>& changes) {
    for (const cli::LineChange& c : changes) {
      errno = 0;
      if (trace_ && traceError_ == 0 &&
          std::printf("%.3f %s\n", c.ms,
                      c.key ? (c.on ? "KEY down" : "KEY up") : (c.on ? "PTT on" : "PTT off")) < 0)
        traceError_ = errnoOr(EIO);
      if (wavPath_ && c.key) {
        renderer_.edge({c.ms, c.on});
        keyDown_ = c.on;
      }
      lastMs_ = c.ms;
    }
    // Live, each change shows as it happens; on virtual time the stream's
    // buffer is enough.
    if (trace_ && traceError_ == 0 && ((live_ && !changes.empty()) || std::ferror(stdout)))
      flushTrace();
  }

  // True once a write failed: keying on would only lose more.
  bool failed() const { return traceError_ != 0 || !wav_.error().empty(); }

  // Flushes the trace, and completes the recording when the text was keyed to
  // its end or removes it. "" or what was lost.
  std::string finish(bool completed) {
    std::string error;
    if (trace_) {
      if (traceError_ == 0) flushTrace();
      if (traceError_ != 0)
        error = std::string("cannot write the trace: ") + std::strerror(traceError_);
    }
    if (wavPath_) {
      if (keyDown_) renderer_.edge({lastMs_, false});
      renderer_.finish(kTailMs);
      if (!completed && wav_.error().empty()) {
        wav_.discard();
        std::cerr << "sparkwheel-key: " << *wavPath_
                  << " was removed: it holds only part of the text\n";
      } else if (const std::string wavError = wav_.finish(); !wavError.empty()) {
        error += (error.empty() ? "" : "; ") + wavError + " (the recording was removed)";
      }
    }
    return error;
  }

 private:
  static constexpr double kTailMs = 200.0;  // silence after the last edge
  static cli::ToneShape toneShape(const cli::KeyOptions& o) {
    cli::ToneShape shape;
    shape.toneHz = o.toneHz;
    return shape;
  }
  static int errnoOr(int fallback) { return errno != 0 ? errno : fallback; }
  void flushTrace() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) traceError_ = errnoOr(EIO);
  }

  bool trace_, live_;
  int traceError_ = 0;
  std::optional<std::string> wavPath_;
  cli::ToneShape shape_;
  cli::WavStreamWriter wav_;
  cli::KeyedToneRenderer renderer_;
  bool keyDown_ = false;
  double lastMs_ = 0;
};

// The text of -f FILE or standard input, as the pane takes it.
std::optional<std::string> readTextFile(const std::string& path, std::string& error) {
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  const std::string name = path == "-" ? "standard input" : path;
  if (f == nullptr) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string contents;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) contents.append(buffer, n);
  const bool bad = std::ferror(f) != 0;
  const int why = errno;
  if (f != stdin) std::fclose(f);
  if (bad) {
    error = "cannot read " + name + ": " + std::strerror(why);
    return std::nullopt;
  }
  return cli::textFromFile(contents);
}

void warnOfUnknownTags(const std::string& text) {
  for (const std::string& word : cli::unknownTags(text)) {
    const std::string meant = cli::placeholderMeant(word);
    kProgram.error("warning: " + word + " is not a tag or placeholder: it is keyed as its letters" +
                   (meant.empty() ? "" : " (placeholders are written as " + meant + ")"));
  }
}

// Standard input keyed as it comes: what has arrived is appended to the transmit pane, its
// placeholders replaced, its line breaks made word spaces. Read by the main loop without
// waiting, so a signal is never held up by a read.
class StreamedInput {
 public:
  StreamedInput(bool on, platform::UiDispatcher& ui, TransmitText& text,
                platform::RichTextPane& pane)
      : ended_(!on), ui_(ui), text_(text), pane_(pane) {}
  bool ended() const { return ended_; }
  // Takes what standard input holds: "" or why it cannot be read.
  std::string take() {
    while (!ended_) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (poll(&p, 1, 0) != 1) return {};
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
      if (n < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
      if (n == 0) {
        ended_ = true;
        return {};
      }
      append(std::string(buffer, static_cast<std::size_t>(n)));
    }
    return {};
  }

 private:
  void append(const std::string& chunk) {
    const std::string text = cli::textFromFile(chunk);
    warnOfUnknownTags(text);
    // The placeholders are replaced as a macro's are, but the spaces around the words stay:
    // the last word of one line and the first of the next are two words.
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    const std::string lead = first == std::string::npos ? text : text.substr(0, first);
    const std::string core =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    const std::string trail = first == std::string::npos ? std::string() : text.substr(last + 1);
    ui_.invokeSync([&] {
      const std::string expanded = core.empty() ? core : text_.expandPlaceholders(core);
      pane_.setCaret(-1);
      pane_.insert(toTransmitCapitals(lead + expanded + trail));
    });
  }

  bool ended_;
  platform::UiDispatcher& ui_;
  TransmitText& text_;
  platform::RichTextPane& pane_;
};

int run(const cli::KeyOptions& o) {
  OwnData own;
  std::string text = o.text;
  ElementWeights weights;
  int pttLeadMs = 0;
  int speed = SpeedScale::kDefaultStep;

  // On the real timer, standard input is keyed as it comes, a line at a time from a terminal,
  // as cw does; a recording or a trace on virtual time takes it whole first.
  const bool realtime = o.realtime || o.port || o.keyer || o.sidetone;
  const bool streaming = o.file && *o.file == "-" && realtime;
  if (o.file && !streaming) {
    std::string error;
    const auto read = readTextFile(*o.file, error);
    if (!read) return fail(error);
    text = *read;
  }
  if (o.settings) {
    platform::posix::IconvCodePage codePage;
    CSparkwheelDoc doc(codePage);
    const LoadResult loaded = doc.load(*o.settings);
    if (loaded.status == LoadStatus::EmptyFile) return fail(*o.settings + ": the file is empty");
    if (!loaded.opened() || loaded.status == LoadStatus::MarkerRejected) {
      return fail(
          *o.settings + ": " +
          (loaded.message.empty() ? "not a settings file" : cli::plainMessage(loaded.message)));
    }
    own.myCall = doc.slotText(slot::MyCall);
    own.myName = doc.slotText(slot::MyName);
    own.myQth = doc.slotText(slot::MyQth);
    own.others = doc.slotText(slot::Others);
    if (const OptionString options(doc.slotText(slot::OptionFlags)); !options.empty()) {
      own.optionString = options;
      weights = weightsFromOptions(options);
      pttLeadMs = pttLeadFromOptions(options, pttLeadMs);
    }
    if (const std::string s = doc.slotText(slot::TxSpeed); !s.empty()) {
      // As the console applies it: anything but 0..31 becomes 15.
      const auto v = platform::parseDecimal(s);
      speed = v && *v >= 0 && *v < SpeedScale::kSteps ? *v : SpeedScale::kDefaultStep;
    }
    if (o.macro) {
      text = doc.slotText(slot::MacroText1 + *o.macro - 1);
      if (text.empty()) return fail("macro " + std::to_string(*o.macro) + " is empty");
    }
  }
  if (o.speed) speed = *o.speed;
  if (o.weights) weights = *o.weights;
  if (o.pttLeadMs) pttLeadMs = *o.pttLeadMs;

  // Said before anything is keyed: the operator may stop it.
  warnOfUnknownTags(text);
  if (o.farnsworthWpm && *o.farnsworthWpm >= cli::wpmOfStep(speed)) {
    char wpm[32];
    std::snprintf(wpm, sizeof wpm, "%g", *o.farnsworthWpm);
    kProgram.error(std::string("warning: --farnsworth ") + wpm +
                   " is not below the keying speed of " + std::to_string(cli::wpmOfStep(speed)) +
                   " WPM: the spaces are not stretched");
  }

  // The trace and the recording; the recording's file is made before anything
  // is keyed.
  ChangeOutputs outputs(o, realtime);
  if (const std::string error = outputs.open(); !error.empty()) return fail(error);

  // The live sidetone, before anything is keyed: no sound output is no run.
  cli::SidetoneOutput sidetone;
  if (o.sidetone) {
    if (const std::string error = sidetone.open(o.toneHz); !error.empty())
      return fail("--sidetone: " + error);
  }

  // A real line is never left keyed by a signal: from here on they wait for the main loop.
  cli::TerminatingSignals signals;
  if (realtime) signals.block();

  std::unique_ptr<platform::PeriodicTimer> timer;
  platform::virtualtime::VirtualTimer* virtualTimer = nullptr;
  const std::int64_t startNs = platform::posix::monotonicNowNs();
  std::function<double()> nowMs;
  if (realtime) {
    timer = std::make_unique<platform::posix::PosixPeriodicTimer>();
    nowMs = [startNs] { return (platform::posix::monotonicNowNs() - startNs) / 1e6; };
  } else {
    auto v = std::make_unique<platform::virtualtime::VirtualTimer>();
    virtualTimer = v.get();
    nowMs = [virtualTimer] { return static_cast<double>(virtualTimer->nowMs()); };
    timer = std::move(v);
  }

  // The station; every line operation passes the recorder on its way.
  cli::LineRecorder recorder(nowMs);
  if (cli::SidetoneGenerator* tone = sidetone.generator())
    recorder.onKeyChange([tone](bool down) { tone->setKey(down); });
  cli::KeyRig rig(*timer, recorder, cli::KeyTarget{o.port, o.line, o.keyer});
  if (const std::string error = rig.open(); !error.empty()) return fail(error);
  Station& station = rig.station();

  KeyingState& state = station.keyingState();
  state.pttLeadMs = pttLeadMs;
  if (o.farnsworthWpm) state.farnsworthWpm = *o.farnsworthWpm;
  setWeights(state, weights);
  TransmitText& transmitText = station.transmitText();
  transmitText.setOwnData(own);
  transmitText.setTransmitSpeed(speed);
  transmitText.clearTransmitPane();
  if (!streaming) transmitText.queueForSending(text);
  StreamedInput input(streaming, rig.ui(), transmitText, rig.controls().transmitPane);

  KeyingEngine& engine = station.keyingEngine();
  const auto& transmitPane = rig.controls().transmitPane;
  const auto finished = [&] {
    return input.ended() && engine.idle() && state.sendPosition.load() >= transmitPane.length();
  };
  bool completed = true;
  int caught = 0;  // the signal that ended a run on the real timer
  std::string inputError;
  engine.start();
  if (realtime) {
    // Keyed until the text is done, a signal comes, the line refuses an operation or the
    // trace cannot be written any more (a closed pipe is the end of the output).
    const auto stopped = [&] { return caught != 0 || recorder.lineRefused() || outputs.failed(); };
    while (!finished() && !stopped()) {
      caught = signals.wait(10);
      if (const std::string error = input.take(); !error.empty()) {
        inputError = error;
        break;
      }
      // Input that goes on for hours: once all of it is keyed, the pane starts afresh.
      if (streaming && engine.idle() && state.sendPosition.load() >= kPaneRestartLength) {
        rig.ui().invokeSync([&] {
          if (state.sendPosition.load() >= transmitPane.length()) transmitText.clearTransmitPane();
        });
      }
      outputs.take(recorder.takeChanges());
    }
    completed = finished() && !stopped();
  } else {
    // Rendering a long text takes a while: an interrupt stops it, and so does a
    // failed write.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, onSignal);
    // A trace read by a pipe that closes, and a recording past the file size
    // limit, end in a failed write that is told, not in a killed program that
    // leaves half a file.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    virtualTimer->runUntil(
        [&] {
          outputs.take(recorder.takeChanges());
          return finished() || gInterrupted || outputs.failed();
        },
        kVirtualLimitMs);
    completed = finished() && !gInterrupted;
  }
  // Never leave the transmitter keyed: an interrupted run drops key and PTT (and the trace and
  // the recording show it). The timer is cancelled first; the port is taken from under a tick
  // still in progress before key and PTT are dropped, so no later edge reaches it.
  station.shutDown();
  outputs.take(recorder.takeChanges());
  // The last sidetone block dies away rather than stopping mid-tone.
  if (cli::SidetoneGenerator* tone = sidetone.generator()) {
    tone->setKey(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Whatever ended the run, the operator hears what became of the radio.
  const bool dropped = !station.keyLine().mayStillBeKeyed();
  const std::string radio = rig.radioState();
  const bool keysARadio = o.port || o.keyer;
  if (const std::string lost = outputs.finish(completed); !lost.empty())
    return fail(lost + (keysARadio ? "; " + radio : ""));
  if (caught != 0)
    return fail("stopped by " + cli::TerminatingSignals::name(caught) + "; " + radio);
  if (!inputError.empty()) return fail(inputError + "; stopped keying; " + radio);
  if (recorder.lineRefused()) {
    const std::string who =
        o.keyer ? "the keyer refused a report" : "the port refused to set its key or PTT line";
    return fail(who + " (" + recorder.refusal() + "); stopped keying; " + radio);
  }
  if (!completed) return fail(gInterrupted ? "interrupted" : "the text did not finish");
  if (!dropped) return fail(radio);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::string usage = cli::keyUsage();
  const cli::Program program{"sparkwheel-key", usage};
  if (const auto done = program.standardOption(argc, argv)) return *done;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const cli::ParseResult parsed = cli::parseKeyOptions(args);
  if (parsed.options.help) return program.printHelp();
  if (!parsed.error.empty()) return program.usageError(parsed.error);
  return run(parsed.options);
}

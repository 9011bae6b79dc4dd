// sparkwheel-keyd: a keying daemon that speaks the cwdaemon UDP protocol, so that the loggers
// which key through cwdaemon key the station's key line (a serial port's RTS or DTR, the USB
// keyer) through the same keying engine the console and sparkwheel-key use.
//
// One thread (this one) takes the datagrams and the signals and acts as the station's UI
// thread; the keying timer's thread keys. Whatever ends the daemon, key and PTT come down
// before it goes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/program.h"
#include "cwdaemon_protocol.h"
#include "key_rig.h"
#include "keyd_options.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/posix/system_clock.h"
#include "sidetone_output.h"
#include "transmit/key_line.h"
#include "transmit/keying_options.h"
#include "transmit/transmit_text.h"

namespace {

using namespace sparkwheel;
using namespace sparkwheel::cli::keyd;
using Clock = std::chrono::steady_clock;

const std::string kUsage = keydUsage();
const cli::Program kProgram{"sparkwheel-keyd", kUsage};

// In the foreground the log goes to standard error; in the background to syslog.
bool gSyslog = false;
void log(const std::string& line) {
  if (gSyslog) {
    syslog(LOG_INFO, "%s", line.c_str());
  } else {
    kProgram.error(line);
  }
}

constexpr int kMaxTuneSeconds = 10;
constexpr int kMaxPttDelayMs = 50;
constexpr int kMaxToneHz = 4000;
constexpr int kMaxWeight = 50;
// How long an exit waits for the character being keyed to end before it drops the key.
constexpr auto kExitGrace = std::chrono::seconds(2);
// The pane is started afresh once this much has been sent and nothing waits, so that a
// daemon that runs for weeks does not keep all it ever keyed.
constexpr int kPaneRestartLength = 4096;

struct Address {
  sockaddr_storage addr{};
  socklen_t length = 0;
};

// The socket the daemon listens on: "" or why it cannot be bound.
std::string bindSocket(const KeydOptions& o, int& fd, std::string& bound) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(o.port);
  if (const int rc = getaddrinfo(o.listen.c_str(), port.c_str(), &hints, &found); rc != 0)
    return "--listen " + o.listen + ": not an address (" + gai_strerror(rc) + ")";
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  fd = socket(found->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("cannot make a UDP socket: ") + std::strerror(errno);
  if (bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
    const int why = errno;
    close(fd);
    return "cannot listen on " + o.listen + " port " + port + ": " + std::strerror(why);
  }
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  getnameinfo(reinterpret_cast<sockaddr*>(&local), length, host, sizeof host, service,
              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  bound = std::string(host) + " port " + service;
  return {};
}

// Into the background as daemons go: the parent ends, the child leaves the terminal's session
// and its standard files point nowhere. Before any thread starts.
// Goes to the background in two steps, so that what fails before the daemon can key (a
// device that cannot be opened) still reaches the terminal and the starting shell's status:
// the parent waits until the child calls detached(), or exits 1 when the child dies first.
bool daemonize(int& readyFd) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid > 0) {
    close(ready[1]);
    char byte = 0;
    ssize_t got;
    do got = read(ready[0], &byte, 1);
    while (got < 0 && errno == EINTR);
    _exit(got == 1 ? 0 : 1);
  }
  close(ready[0]);
  readyFd = ready[1];
  setsid();
  if (chdir("/") != 0) {
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  return true;
}

// The daemon is ready to key: from here on it logs to syslog, and the parent ends with 0.
void detached(int readyFd) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  openlog("sparkwheel-keyd", LOG_PID, LOG_DAEMON);
  gSyslog = true;
  const char byte = 0;
  if (write(readyFd, &byte, 1) != 1) {
  }
  close(readyFd);
}

class KeyDaemon {
 public:
  KeyDaemon(const KeydOptions& o, int socket, cli::KeyRig& rig, cli::LineRecorder& recorder,
            cli::SidetoneGenerator* sidetone)
      : o_(o),
        socket_(socket),
        rig_(rig),
        recorder_(recorder),
        sidetone_(sidetone),
        state_(rig.station().keyingState()),
        engine_(rig.station().keyingEngine()),
        text_(rig.station().transmitText()),
        pane_(rig.controls().transmitPane) {}

  // The start values, which ESC 0 brings back.
  void reset() {
    setSpeed(o_.wpm);
    tone_ = o_.toneHz;
    if (sidetone_) sidetone_->setTone(tone_);
    weight_ = 0;
    applyWeight();
    wordMode_ = false;
    setPttDelay(0);
    if (manualPtt_) setPtt(false);
  }

  // Every datagram waiting on the socket.
  void receive() {
    // As large as a UDP datagram can be: a long text is not cut.
    static char buffer[65536];
    for (;;) {
      Address from;
      from.length = sizeof from.addr;
      const ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&from.addr), &from.length);
      if (n < 0) return;  // EAGAIN: all taken
      if (n == 0 || exiting()) continue;
      handle(parseRequest(std::string_view(buffer, static_cast<std::size_t>(n))), from);
    }
  }

  // The work of each turn of the loop: the trace, a refusal of the line, the replies of
  // what was keyed, the end of a tune, a fresh pane.
  void service() {
    trace(recorder_.takeChanges());
    if (recorder_.lineRefused() && !refusalTold_) {
      refusalTold_ = true;
      reopenTried_ = false;
      const bool keyer = rig_.target().keyer;
      clearQueue();
      log(std::string(keyer ? "the keyer refused a report" : "the port refused a line change") +
          " (" + recorder_.refusal() + "); the text was dropped");
    }
    // Opened anew once the character being keyed has ended; should that fail, again with
    // the next text.
    if (refusalTold_ && !reopenTried_ && engine_.idle()) {
      reopenTried_ = true;
      reopen();
    }
    if (tuneUntil_ && Clock::now() >= *tuneUntil_) endTune();
    deliverReplies();
    restartPaneWhenDone();
  }

  bool exiting() const { return exitAt_.has_value(); }
  // ESC 5 was taken and the character being keyed has ended (or the grace is over).
  bool exitDue() const {
    return exitAt_ && (engine_.idle() || Clock::now() >= *exitAt_ + kExitGrace);
  }

 private:
  struct Reply {
    int end;  // pane position after the text the reply waits for
    std::string payload;
    Address to;
  };

  void handle(const Request& r, const Address& from) {
    switch (r.op) {
      case Op::Text:
        queue(r, from);
        break;
      case Op::Reset:
        reset();
        log("reset to the start values");
        break;
      case Op::Speed:
        if (!r.number) return ignored(r, "the speed is not a number");
        setSpeed(*r.number);
        break;
      case Op::Tone:
        if (!r.number || *r.number < 0 || *r.number > kMaxToneHz)
          return ignored(r, "the tone must be 0..4000 Hz");
        tone_ = *r.number;
        if (sidetone_) {
          // The sound card's tone stays in what the generator renders well.
          sidetone_->setTone(tone_ == 0 ? 0.0 : std::clamp(tone_, 100.0, 3000.0));
        }
        break;
      case Op::Abort:
        abort();
        break;
      case Op::Exit:
        log("exit requested");
        abort();
        exitAt_ = Clock::now();
        break;
      case Op::WordMode:
        wordMode_ = true;
        break;
      case Op::Weight:
        if (!r.number || *r.number < -kMaxWeight || *r.number > kMaxWeight)
          return ignored(r, "the weight must be -50..50");
        weight_ = *r.number;
        applyWeight();
        break;
      case Op::Device:
        changeDevice(r);
        break;
      case Op::Ptt:
        if (!r.number || (*r.number != 0 && *r.number != 1)) return ignored(r, "PTT is 1 or 0");
        setPtt(*r.number == 1);
        break;
      case Op::Tune:
        if (!r.number || *r.number < 0) return ignored(r, "the tune time is not a number");
        tune(std::min(*r.number, kMaxTuneSeconds));
        break;
      case Op::PttDelay:
        if (!r.number || *r.number < 0) return ignored(r, "the PTT delay is not a number");
        setPttDelay(std::min(*r.number, kMaxPttDelayMs));
        break;
      case Op::ReplyWhenSent:
        replyRequest_ = Reply{0, "h" + r.argument + "\r\n", from};
        break;
      case Op::NotHere:
        ignored(r, "this station has nothing it sets");
        break;
      case Op::Unknown:
        ignored(r, "not a command of the protocol");
        break;
    }
  }

  void ignored(const Request& r, const std::string& why) {
    log("ignored " + describe(r) + ": " + why);
  }

  void queue(const Request& r, const Address& from) {
    if (tuneUntil_) endTune();
    if (refusalTold_ && !reopen()) {
      log("dropped " + describe(r) + ": nothing to key it on");
      return;
    }
    // A line end is a word space, as in a text file; the rest goes as the engine takes it.
    std::string text;
    for (const char c : r.argument) text += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    int end = 0;
    rig_.ui().invokeSync([&] {
      pane_.setCaret(-1);
      pane_.insert(toTransmitCapitals(text));
      end = pane_.length();
    });
    if (replyRequest_) {
      replyRequest_->end = end;
      replies_.push_back(std::move(*replyRequest_));
      replyRequest_.reset();
    }
    if (r.replyWhenSent) replies_.push_back(Reply{end, r.argument + "\r\n", from});
  }

  // After a refusal, once what was being keyed has ended: the same port opened anew.
  bool reopen() {
    if (!engine_.idle()) return false;
    if (const std::string error = rig_.open(); !error.empty()) {
      log("cannot open the key port again: " + error + "; " + rig_.radioState());
      return false;
    }
    if (recorder_.lineRefused()) {
      log("the key port opened again but refuses its lines; " + rig_.radioState());
      return false;
    }
    refusalTold_ = false;
    // Opening drops key and PTT first, through a fresh connection where the old one is gone.
    log("the key port is open again; " + rig_.radioState());
    return true;
  }

  // Nothing after the character being keyed is sent; in word mode, the word being keyed is
  // finished first. Replies waiting for the text that is dropped are dropped with it.
  void abort() {
    if (tuneUntil_) endTune();
    // A PTT the client raised comes down too; the engine's own drops after the character.
    if (manualPtt_) setPtt(false);
    if (!wordMode_) {
      clearQueue();
      return;
    }
    rig_.ui().invokeSync([&] {
      const std::string text = pane_.text();
      const int from = state_.sendPosition.load();
      const std::size_t space = text.find(' ', static_cast<std::size_t>(std::max(from, 0)));
      if (space == std::string::npos) return;
      pane_.setSelection(static_cast<int>(space), static_cast<int>(text.size()));
      pane_.insert("");
    });
    const int length = paneLength();
    std::erase_if(replies_, [&](const Reply& r) { return r.end > length; });
  }

  void clearQueue() {
    rig_.ui().invokeSync([&] { text_.clearTransmitPane(); });
    replies_.clear();
    replyRequest_.reset();
  }

  int paneLength() {
    int length = 0;
    rig_.ui().invokeSync([&] { length = pane_.length(); });
    return length;
  }

  void deliverReplies() {
    if (replies_.empty()) return;
    const int sent = state_.sendPosition.load();
    const bool idle = engine_.idle();
    // The text a reply waits for is keyed once the engine has taken what follows it, or,
    // at the end of the pane, once it is idle again.
    while (!replies_.empty() &&
           (sent > replies_.front().end || (sent >= replies_.front().end && idle))) {
      const Reply& r = replies_.front();
      sendto(socket_, r.payload.data(), r.payload.size(), 0,
             reinterpret_cast<const sockaddr*>(&r.to.addr), r.to.length);
      replies_.pop_front();
    }
  }

  void restartPaneWhenDone() {
    if (!replies_.empty() || !engine_.idle()) return;
    if (state_.sendPosition.load() < kPaneRestartLength) return;
    rig_.ui().invokeSync([&] {
      if (state_.sendPosition.load() >= pane_.length()) text_.clearTransmitPane();
    });
  }

  void setSpeed(int wpm) {
    const StepOfWpm s = stepOfWpm(wpm);
    if (s.clamped)
      log("speed " + std::to_string(wpm) + " WPM is outside 5..36: keying at " +
          std::to_string(s.step + 5) + " WPM");
    rig_.ui().invokeSync([&] { text_.setTransmitSpeed(s.step); });
  }

  // The weight lengthens (or shortens) every mark by the same part of a unit, 0.6 of a unit
  // at 50; the gaps keep their length.
  void applyWeight() {
    const double extra = 0.6 * weight_ / kMaxWeight;
    setWeights(state_, ElementWeights{1.0 + extra, 3.0 + extra, 3.0, 7.0});
  }

  // A PTT the client holds (ESC a1) stays up across texts: the engine's own PTT lead is off
  // until the client drops it.
  void setPtt(bool on) {
    KeyLine& line = rig_.station().keyLine();
    if (on == manualPtt_) return;
    manualPtt_ = on;
    if (on) {
      state_.pttLeadMs = 0;
      line.pttAssert();
    } else {
      line.pttRelease();
      state_.pttLeadMs = pttDelayMs_;
    }
  }

  void setPttDelay(int ms) {
    pttDelayMs_ = ms;
    if (!manualPtt_) state_.pttLeadMs = ms;
  }

  void tune(int seconds) {
    if (!engine_.idle()) return log("tune refused: a text is being keyed");
    if (seconds == 0) return endTune();
    rig_.station().keyLine().keyDown();
    tuneUntil_ = Clock::now() + std::chrono::seconds(seconds);
  }

  void endTune() {
    if (!tuneUntil_) return;
    rig_.station().keyLine().keyUp();
    tuneUntil_.reset();
  }

  void changeDevice(const Request& r) {
    const auto target = deviceTarget(r.argument, o_.line);
    if (!target) return ignored(r, "no device named");
    if (!engine_.idle() || tuneUntil_) return ignored(r, "a text is being keyed");
    if (const std::string error = rig_.retarget(*target); !error.empty()) {
      log("cannot key " + r.argument + ": " + error);
      return;
    }
    refusalTold_ = false;
    log("keying " + r.argument);
  }

  void trace(const std::vector<cli::LineChange>& changes) {
    if (!o_.trace || traceFailed_ || changes.empty()) return;
    for (const cli::LineChange& c : changes) {
      std::printf("%.3f %s\n", c.ms,
                  c.key ? (c.on ? "KEY down" : "KEY up") : (c.on ? "PTT on" : "PTT off"));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      traceFailed_ = true;
      log(std::string("cannot write the trace: ") + std::strerror(errno));
    }
  }

  const KeydOptions& o_;
  int socket_;
  cli::KeyRig& rig_;
  cli::LineRecorder& recorder_;
  cli::SidetoneGenerator* sidetone_;
  KeyingState& state_;
  KeyingEngine& engine_;
  TransmitText& text_;
  platform::RichTextPane& pane_;

  double tone_ = kDefaultToneHz;
  int weight_ = 0;
  bool wordMode_ = false;
  bool manualPtt_ = false;
  int pttDelayMs_ = 0;
  bool refusalTold_ = false;
  bool reopenTried_ = false;
  bool traceFailed_ = false;
  std::optional<Clock::time_point> tuneUntil_;
  std::optional<Clock::time_point> exitAt_;
  std::optional<Reply> replyRequest_;
  std::deque<Reply> replies_;
};

int run(const KeydOptions& o) {
  int socket = -1;
  std::string bound;
  if (const std::string error = bindSocket(o, socket, bound); !error.empty())
    return kProgram.fail(error);
  std::printf("listening on %s\n", bound.c_str());
  if (std::fflush(stdout) != 0) return kProgram.fail("cannot write to standard output");
  int readyFd = -1;
  if (!o.foreground && !daemonize(readyFd)) return kProgram.fail("cannot go to the background");

  // Every thread started from here inherits the blocked signals; the loop takes them.
  cli::TerminatingSignals signals;
  signals.block();
  const int signalFd = signalfd(-1, &signals.set(), SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalFd < 0) return kProgram.fail(std::string("signalfd: ") + std::strerror(errno));

  cli::SidetoneOutput sidetone;
  if (o.sidetone) {
    if (const std::string error = sidetone.open(o.toneHz); !error.empty())
      return kProgram.fail("--sidetone: " + error);
  }

  platform::posix::PosixPeriodicTimer timer;
  const std::int64_t startNs = platform::posix::monotonicNowNs();
  cli::LineRecorder recorder(
      [startNs] { return (platform::posix::monotonicNowNs() - startNs) / 1e6; });
  if (cli::SidetoneGenerator* tone = sidetone.generator())
    recorder.onKeyChange([tone](bool down) { tone->setKey(down); });
  cli::KeyTarget target;
  if (o.keyer) {
    target.keyer = true;
    target.line = o.line;
  } else if (o.device) {
    target = *deviceTarget(*o.device, o.line);
  }
  cli::KeyRig rig(timer, recorder, target);
  if (const std::string error = rig.open(); !error.empty()) return kProgram.fail(error);
  if (readyFd >= 0) detached(readyFd);
  Station& station = rig.station();
  rig.ui().invokeSync([&] { station.transmitText().clearTransmitPane(); });

  KeyDaemon daemon(o, socket, rig, recorder, sidetone.generator());
  daemon.reset();
  station.keyingEngine().start();
  log("keying " +
      (o.keyer    ? std::string("the USB keyer")
       : o.device ? *o.device
                  : "no line") +
      " at " + std::to_string(o.wpm) + " WPM, listening on " + bound);

  int caught = 0;
  while (!daemon.exitDue()) {
    pollfd fds[2] = {{socket, POLLIN, 0}, {signalFd, POLLIN, 0}};
    poll(fds, 2, 10);
    signalfd_siginfo info{};
    if (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      caught = static_cast<int>(info.ssi_signo);
      break;
    }
    daemon.receive();
    daemon.service();
  }
  // Key and PTT up before the program goes, however it ends.
  station.shutDown();
  daemon.service();
  const bool dropped = !station.keyLine().mayStillBeKeyed();
  const std::string radio = rig.radioState();
  log((caught ? "stopped by " + cli::TerminatingSignals::name(caught) : std::string("stopped")) +
      "; " + radio);
  close(signalFd);
  close(socket);
  return dropped ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  const KeydParse parsed = parseKeydOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.options.help) return kProgram.printHelp();
  if (!parsed.error.empty()) return kProgram.usageError(parsed.error);
  return run(parsed.options);
}

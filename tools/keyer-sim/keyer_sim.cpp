// keyer-sim: stands in for the USB CW keyer. It listens on a Unix socket; every connection is
// one open of the device (kyrolink opens each keyer twice). Each output report it takes is
// printed on stdout as 8 hex bytes and answered with an input report carrying the status
// nibble. Lines "status N" on stdin change the status. docs/kyrolink.md has the framing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/program.h"
#include "kyrolink/sim_framing.h"

namespace {

using kyrolink::sim::Attributes;
using kyrolink::sim::FrameReader;

// Counted from zero, so a declared input length of 9 is the shortest that still carries this byte.
constexpr std::size_t kStatusByte = 8;  // high nibble: the status

// Written by the handler and read by run(), hence the type: a plain flag could be cached by the
// compiler or torn by the signal.
volatile sig_atomic_t gStop = 0;
// The handler also writes to this pipe, which the loop polls: a signal that lands between the
// loop's look at gStop and its poll would otherwise leave poll waiting for good.
int gWakePipe[2] = {-1, -1};
// Only async-signal-safe work belongs here: a flag and a write(). The flag is set before the byte
// is written, so a poll woken by the pipe finds it already set.
void onSignal(int) {
  // write() may change errno, and the interrupted code may be between a failed call and its look
  // at errno.
  const int saved = errno;
  gStop = 1;
  const char one = 1;
  if (gWakePipe[1] >= 0) {
    // The write end is non-blocking, so a full pipe makes this fail instead of stalling the
    // handler. The result does not matter then, as bytes already waiting wake the poll just as
    // well.
    [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &one, 1);
  }
  errno = saved;
}

// What the command line settles. The two counts use -1 for "never" because 0 is a real choice: it
// makes the very first report fail or hang.
struct Options {
  std::string socketPath;
  Attributes attributes;
  int status = 0;
  long failAfter = -1;  // -1: never
  long hangAfter = -1;  // -1: never
};

constexpr std::string_view kUsage =
    "usage: keyer-sim --socket PATH [--product TEXT] [--manufacturer TEXT]\n"
    "                 [--status N] [--fail-after N] [--hang-after N] [--vendor-id N]\n"
    "                 [--product-id N] [--input-length N] [--output-length N]\n"
    "  --status N       status nibble 0..15 in byte 8 of every input report\n"
    "  --fail-after N   after N output reports the keyer is unplugged: the next\n"
    "                   report is refused and every connection closed; connections\n"
    "                   made afterwards find it plugged in again\n"
    "  --hang-after N   after N output reports the keyer hangs: it still describes\n"
    "                   itself and prints what it receives, but answers nothing and\n"
    "                   sends no input report\n"
    "  --input-length N, --output-length N\n"
    "                   the report lengths it declares (9 by default); any 0..65535,\n"
    "                   to stand in for a device that declares nonsense\n"
    "  stdin            \"status N\" changes the status and reports it\n"
    "A socket another keyer-sim is listening on is refused; one left by a run that\n"
    "ended is taken over.\n";

constexpr sparkwheel::cli::Program kProgram{"keyer-sim", kUsage};

// Takes the whole text or nothing, and leaves out untouched on failure. Base 0 lets IDs be given
// in hex: "0x10" is 16, but "010" is octal and gives 8.
bool parseNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so an old value would
  // look like a failure here.
  errno = 0;
  const long value = std::strtol(text, &end, 0);
  // end == text catches text with no digits, the empty string included; *end catches a tail, as in
  // "12a".
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

// Fills in the defaults first, then lets each option overwrite its own, so a repeated option keeps
// its last value. Prints the reason itself before returning false; main adds only the hint about
// --help.
bool parseOptions(int argc, char** argv, Options& o) {
  o.attributes.vendor = 0x0BFE;
  o.attributes.product = 0x0E00;
  o.attributes.inputLength = 9;
  o.attributes.outputLength = 9;
  o.attributes.productString = "USB Keyer Sim2.5";
  o.attributes.manufacturerString = "keyer-sim";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      std::fprintf(stderr, "keyer-sim: unexpected argument \"%s\"\n", arg.c_str());
      return false;
    }
    // Every option takes a value; an unknown one is named as such, not as one missing it.
    static constexpr std::string_view kKnown[] = {
        "--socket",     "--product",   "--manufacturer", "--status",       "--fail-after",
        "--hang-after", "--vendor-id", "--product-id",   "--input-length", "--output-length"};
    if (std::find(std::begin(kKnown), std::end(kKnown), arg) == std::end(kKnown)) {
      std::fprintf(stderr, "keyer-sim: unknown option %s\n", arg.c_str());
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "keyer-sim: %s needs a value\n", arg.c_str());
      return false;
    }
    // The next argument is taken as it stands, even if it begins with dashes: "--product --status"
    // names the product "--status".
    const char* value = argv[++i];
    long n = 0;
    // Leaves the parsed number in n for the branch that called it. Each branch passes the limits
    // of the field it stores to, so the narrowing casts below lose nothing.
    auto number = [&](long low, long high) {
      if (parseNumber(value, low, high, n)) return true;
      std::fprintf(stderr, "keyer-sim: %s wants a number %ld..%ld, not \"%s\"\n", arg.c_str(), low,
                   high, value);
      return false;
    };
    if (arg == "--socket") {
      o.socketPath = value;
    } else if (arg == "--product") {
      o.attributes.productString = value;
    } else if (arg == "--manufacturer") {
      o.attributes.manufacturerString = value;
    } else if (arg == "--status") {
      if (!number(0, 15)) return false;
      o.status = static_cast<int>(n);
    } else if (arg == "--fail-after") {
      if (!number(0, 1L << 30)) return false;
      o.failAfter = n;
    } else if (arg == "--hang-after") {
      if (!number(0, 1L << 30)) return false;
      o.hangAfter = n;
    } else if (arg == "--vendor-id") {
      if (!number(0, 0xFFFF)) return false;
      o.attributes.vendor = static_cast<std::uint16_t>(n);
    } else if (arg == "--product-id") {
      if (!number(0, 0xFFFF)) return false;
      o.attributes.product = static_cast<std::uint16_t>(n);
    } else if (arg == "--input-length") {
      if (!number(0, 0xFFFF)) return false;
      o.attributes.inputLength = static_cast<std::uint16_t>(n);
    } else if (arg == "--output-length") {
      if (!number(0, 0xFFFF)) return false;
      o.attributes.outputLength = static_cast<std::uint16_t>(n);
    } else {
      // Reached only if a name is added to kKnown without a branch here.
      std::fprintf(stderr, "keyer-sim: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  if (o.socketPath.empty()) {
    std::fprintf(stderr, "keyer-sim: --socket PATH is required\n");
    return false;
  }
  // The limit counts bytes, not characters: an accented letter in UTF-8 uses two.
  if (o.attributes.productString.size() > 255 || o.attributes.manufacturerString.size() > 255) {
    std::fprintf(stderr, "keyer-sim: product and manufacturer hold at most 255 bytes\n");
    return false;
  }
  return true;
}

// The simulated device and its event loop. listen() has to succeed before run(). Everything
// happens on the one thread inside run(), so the state needs no locks. The status, the counters
// and the last command belong to the device and are shared by all connections; a connection owns
// only its FrameReader, which holds the bytes of a frame still arriving.
class Keyer {
 public:
  explicit Keyer(Options options) : o_(std::move(options)) {}

  bool listen() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An exact fit is refused too, which keeps a terminating zero after the path: the address
    // starts zeroed and the copy below adds none.
    if (o_.socketPath.size() >= sizeof address.sun_path) {
      std::fprintf(stderr, "keyer-sim: socket path too long: %s\n", o_.socketPath.c_str());
      return false;
    }
    std::memcpy(address.sun_path, o_.socketPath.data(), o_.socketPath.size());
    struct stat st {};
    // lstat, not stat, so that a symbolic link counts as "not a socket" and is left alone rather
    // than followed. A socket file that nobody serves must be removed, since bind fails on a path
    // that exists.
    if (::lstat(o_.socketPath.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "keyer-sim: %s exists and is not a socket\n", o_.socketPath.c_str());
        return false;
      }
      // A socket somebody answers on is another keyer's: taking it over would leave that
      // keyer's hosts talking to nobody. One nobody answers on is left over from a run
      // that ended.
      if (inUse(address)) {
        std::fprintf(stderr,
                     "keyer-sim: %s is in use: another keyer is listening on it; stop that one "
                     "or choose another --socket\n",
                     o_.socketPath.c_str());
        return false;
      }
      ::unlink(o_.socketPath.c_str());
    }
    // Non-blocking because acceptClients() calls accept until nothing is waiting; a blocking
    // socket would stop the whole loop on that last call.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
      std::fprintf(stderr, "keyer-sim: cannot listen on %s: %s\n", o_.socketPath.c_str(),
                   std::strerror(errno));
      return false;
    }
    std::fprintf(stderr, "keyer-sim: listening on %s\n", o_.socketPath.c_str());
    return true;
  }

  // Finds out by connecting, as the file alone does not tell whether its owner still runs. The
  // connection is closed at once, so a running keyer-sim sees a client that comes and goes.
  static bool inUse(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
  }

  // Serves until a signal sets gStop. The poll has no timeout, so anything that should wake the
  // loop needs a descriptor in the set.
  int run() {
    bool stdinOpen = true;
    while (!gStop) {
      // Rebuilt on each pass, since handlers add and remove clients. The listening socket stays
      // ahead of the clients: new connections are accepted before this pass closes any, so a
      // reused descriptor number cannot be mistaken for an old entry.
      std::vector<pollfd> fds;
      fds.push_back({listenFd_, POLLIN, 0});
      fds.push_back({gWakePipe[0], POLLIN, 0});
      // At end of file stdin stays readable for good; left in the set, it would make every poll
      // return at once.
      if (stdinOpen) fds.push_back({STDIN_FILENO, POLLIN, 0});
      for (const auto& [fd, client] : clients_) fds.push_back({fd, POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        std::perror("keyer-sim: poll");
        break;
      }
      for (const auto& p : fds) {
        // Any event counts, not just POLLIN: a hang-up or error also goes to the handler, whose
        // read then reports it. The wake pipe needs no reading, as the loop condition ends the
        // run.
        if (p.revents == 0 || p.fd == gWakePipe[0]) continue;
        if (p.fd == listenFd_) {
          acceptClients();
        } else if (p.fd == STDIN_FILENO) {
          stdinOpen = readStdin();
        } else if (clients_.count(p.fd) != 0) {
          readClient(p.fd);
        }
      }
    }
    for (auto& [fd, client] : clients_) ::close(fd);
    ::close(listenFd_);
    ::unlink(o_.socketPath.c_str());
    return 0;
  }

 private:
  void sendFrame(int fd, std::uint8_t type, const std::uint8_t* payload, std::size_t length) {
    std::uint8_t frame[kyrolink::sim::kMaxFrame];
    const std::size_t size = kyrolink::sim::encodeFrame(type, payload, length, frame);
    // A host that does not read its copy of the input reports loses them, as a HID device's
    // reports are lost when nobody reads; the simulator never waits on a host.
    std::size_t sent = 0;
    while (sent < size) {
      // One send may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a vanished
      // peer into an error return. The connection is not closed here; readClient() does that when
      // its recv shows the end, so callers may send while walking clients_.
      const ssize_t n = ::send(fd, frame + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // Depends on accepted reports only. received_ stops growing once this is true, and nothing
  // resets it, so a hang lasts until the process ends, across reconnects too.
  bool hung() const { return o_.hangAfter >= 0 && received_ >= o_.hangAfter; }

  void sendInputReport(int fd) {
    if (hung()) return;
    // Room for the status byte even when the declared length has none; what goes out is the
    // declared length (none at all when it exceeds a frame).
    std::vector<std::uint8_t> report(std::max<std::size_t>(o_.attributes.inputLength, 9), 0);
    // The report shows the device's state: the last accepted command, the low byte of the accepted
    // count (256 reads as 0 again) and the status in the high nibble, so status 5 goes out as
    // 0x50.
    report[1] = lastCommand_;
    report[2] = static_cast<std::uint8_t>(received_ & 0xFF);
    report[kStatusByte] = static_cast<std::uint8_t>(status_ << 4);
    if (o_.attributes.inputLength > kyrolink::sim::kMaxPayload) return;
    sendFrame(fd, kyrolink::sim::kFrameInput, report.data(), o_.attributes.inputLength);
  }

  void broadcastInputReport() {
    for (const auto& [fd, client] : clients_) sendInputReport(fd);
  }

  // Greets each new connection with the attributes, then an input report, so a host knows the
  // current status before it sends anything. A hung keyer sends the attributes alone.
  void acceptClients() {
    for (;;) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      clients_[fd] = std::make_unique<FrameReader>();
      std::uint8_t payload[kyrolink::sim::kMaxPayload];
      const std::size_t n = kyrolink::sim::encodeAttributes(o_.attributes, payload);
      sendFrame(fd, kyrolink::sim::kFrameInfo, payload, n);
      sendInputReport(fd);
    }
  }

  // Returns false at end of file or on an error, after which run() stops polling stdin. Bytes are
  // collected across reads: "status 3\nsta" sets status 3 and keeps "sta" until the rest of its
  // line comes.
  bool readStdin() {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return false;
    stdinLine_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = stdinLine_.find('\n')) != std::string::npos) {
      const std::string line = stdinLine_.substr(0, end);
      stdinLine_.erase(0, end + 1);
      long value = 0;
      // 7 is the length of "status ". A number outside 0..15 or followed by anything else falls
      // through to the "ignored" message; an empty line is skipped silently.
      if (line.rfind("status ", 0) == 0 && parseNumber(line.c_str() + 7, 0, 15, value)) {
        status_ = static_cast<int>(value);
        broadcastInputReport();
      } else if (!line.empty()) {
        std::fprintf(stderr, "keyer-sim: ignored \"%s\" (try \"status N\")\n", line.c_str());
      }
    }
    return true;
  }

  void closeClient(int fd) {
    ::close(fd);
    clients_.erase(fd);
  }

  // Feeds whatever has arrived to the connection's reader and handles each complete frame; one
  // recv may yield none or several.
  void readClient(int fd) {
    FrameReader& reader = *clients_[fd];
    const ssize_t n = ::recv(fd, reader.space(), reader.spaceLeft(), 0);
    // Zero means the peer closed. EAGAIN and EINTR only mean there is nothing to read now, so the
    // connection stays.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      closeClient(fd);
      return;
    }
    if (n < 0) return;
    reader.commit(static_cast<std::size_t>(n));
    while (auto frame = reader.next()) {
      if (frame->type != kyrolink::sim::kFrameOutput) continue;
      // The reader was destroyed along with the connection, so neither it nor the frame may be
      // touched after this.
      if (!takeReport(fd, frame->payload, frame->length)) return;  // fd closed
    }
    if (reader.corrupt()) {
      std::fprintf(stderr, "keyer-sim: dropped a connection that sent a malformed frame\n");
      closeClient(fd);
    }
  }

  // False when the connection was closed.
  bool takeReport(int fd, const std::uint8_t* report, std::size_t length) {
    // Tested before the unplug count: once hung, the keyer no longer reaches --fail-after. The
    // length is checked only because printReport() reads 8 bytes.
    if (hung()) {
      if (!hangNoted_) {
        std::fprintf(stderr, "keyer-sim: hung after %ld reports\n", received_);
        hangNoted_ = true;
      }
      if (length >= 8) printReport(report);
      return true;
    }
    // With --fail-after 2, two reports are accepted and the third lands here. The count then
    // restarts, so after reconnecting another two pass. With 0, every report that gets this far
    // unplugs the keyer.
    if (o_.failAfter >= 0 && sinceReplug_ >= o_.failAfter) {
      const std::uint8_t refused = 0;
      sendFrame(fd, kyrolink::sim::kFrameAck, &refused, 1);
      std::fprintf(stderr, "keyer-sim: unplugged after %ld reports\n", sinceReplug_);
      // Copied first because closeClient() erases from clients_, which would invalidate the
      // iterator of a loop over the map itself.
      std::vector<int> all;
      for (const auto& [other, client] : clients_) all.push_back(other);
      for (int other : all) closeClient(other);
      sinceReplug_ = 0;
      return false;
    }
    // The second test matters when --output-length is below 8: a matching report would still be
    // too short to print, so all are refused. Refused reports are neither printed nor counted.
    if (length != o_.attributes.outputLength || length < 8) {
      std::fprintf(stderr, "keyer-sim: refused a report of %zu bytes (expected %u)\n", length,
                   static_cast<unsigned>(o_.attributes.outputLength));
      const std::uint8_t refused = 0;
      sendFrame(fd, kyrolink::sim::kFrameAck, &refused, 1);
      return true;
    }
    // Only the first 8 bytes are printed, so anything set beyond them would go unnoticed. With the
    // default length of 9 this looks at byte 8 alone.
    for (std::size_t i = 8; i < length; ++i) {
      if (report[i] != 0) {
        std::fprintf(stderr, "keyer-sim: refused a report with byte %zu not zero\n", i);
        const std::uint8_t refused = 0;
        sendFrame(fd, kyrolink::sim::kFrameAck, &refused, 1);
        return true;
      }
    }
    // Printed before the acknowledgement, so a host that has its answer can count on the line
    // being on stdout already.
    printReport(report);
    ++received_;
    ++sinceReplug_;
    lastCommand_ = report[1];
    const std::uint8_t taken = 1;
    sendFrame(fd, kyrolink::sim::kFrameAck, &taken, 1);
    // Goes to every connection, the sender's included, and after the sender's acknowledgement.
    broadcastInputReport();
    return true;
  }

  static void printReport(const std::uint8_t* report) {
    std::printf("%02x %02x %02x %02x %02x %02x %02x %02x\n", report[0], report[1], report[2],
                report[3], report[4], report[5], report[6], report[7]);
    // Stdout is fully buffered when it is a pipe or file; without the flush a reader would see
    // lines late.
    std::fflush(stdout);
  }

  Options o_;
  int listenFd_ = -1;
  std::map<int, std::unique_ptr<FrameReader>> clients_;
  std::string stdinLine_;
  // Relies on o_ being declared above: members are initialised in declaration order.
  int status_ = o_.status;
  std::uint8_t lastCommand_ = 0;
  // Accepted reports since the start; drives the hang and the report's counter byte. sinceReplug_
  // counts the same reports but returns to 0 on each unplugging.
  long received_ = 0;
  long sinceReplug_ = 0;
  bool hangNoted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  // Recognised only as the sole argument; elsewhere parseOptions() rejects it as unexpected.
  if (argc == 2 && std::string(argv[1]) == "-h") return kProgram.printHelp();
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "Try 'keyer-sim --help' for more information.\n");
    return sparkwheel::cli::kExitUsage;
  }
  // Made before the handlers are installed, so that a signal finds the pipe ready. Non-blocking
  // for the handler's sake.
  if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("keyer-sim: pipe");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Without this, a closed reader on stdout would kill the process at the next printed report,
  // leaving the socket file behind.
  signal(SIGPIPE, SIG_IGN);
  Keyer keyer(std::move(options));
  if (!keyer.listen()) return 1;
  return keyer.run();
}

// sparkwheel-keyd as a logger drives it: the real daemon, a client written here from the
// cwdaemon protocol (text datagrams, ESC commands, replies), keying a port that exists only as
// a file of line changes (SPARKWHEEL_KEY_LINE_LOG) and the simulated USB keyer. Every wait is
// on a condition with a generous bound, never on a fixed time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kEsc(1, '\x1b');

std::string program(const std::string& name) {
  const fs::path cli = fs::path(SPARKWHEEL_BINARY_DIR) / "cli";
  if (fs::is_regular_file(cli / name)) return (cli / name).string();
  return (cli / name / name).string();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string lastLine(const std::string& text) {
  const auto l = lines(text);
  return l.empty() ? std::string() : l.back();
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool waitFor(const std::function<bool()>& ready,
             std::chrono::seconds guard = std::chrono::seconds(30)) {
  const auto end = Clock::now() + guard;
  while (!ready()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A process with its standard output and error in files.
class Child {
 public:
  Child(std::vector<std::string> args, const std::vector<std::string>& env, const fs::path& out,
        const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int s) { kill(pid_, s); }
  // Whether it has ended, without waiting.
  bool ended() {
    int status = 0;
    if (!status_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  // The exit status as waitpid gives it; nullopt when it did not end within the guard.
  std::optional<int> wait() {
    waitFor([this] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    });
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A cwdaemon client: datagrams to the daemon's port, replies read with a bound.
class Client {
 public:
  explicit Client(int port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<std::uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Client() { close(fd_); }
  void send(const std::string& datagram) {
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
           sizeof to_);
  }
  // The next reply, or nullopt after the bound.
  std::optional<std::string> reply(int boundMs = 30000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, boundMs) != 1) return std::nullopt;
    char buffer[1024];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

class Keyd : public ::testing::Test {
 protected:
  void SetUp() override {
    keyd_ = program("sparkwheel-keyd");
    ASSERT_TRUE(fs::is_regular_file(keyd_)) << keyd_ << " is not built";
    dir_ = fs::temp_directory_path() / ("sparkwheel_keyd_" + std::to_string(getpid()) + "_" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    daemon_.reset();
    sim_.reset();
    fs::remove_all(dir_);
  }

  // Starts the daemon in the foreground on a free port, keying the line-log port COM1 unless
  // other arguments name the output; its port once it listens.
  int start(std::vector<std::string> args = {"-d", "COM1"}, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {keyd_, "-n", "-p", "0", "--trace"});
    env.push_back("SPARKWHEEL_KEY_LINE_LOG=" + lineLog().string());
    fs::remove(lineLog());
    daemon_ = std::make_unique<Child>(args, env, dir_ / "out.txt", dir_ / "err.txt");
    int port = 0;
    waitFor([&] {
      const std::string text = out();
      const auto end = text.find('\n');
      const auto at = text.find(" port ");
      if (end == std::string::npos || at == std::string::npos || at > end)
        return daemon_->ended();  // a daemon that ended will print no port
      port = std::stoi(text.substr(at + 6));
      return true;
    });
    return port;
  }
  // Starts keyer-sim; its reports go to reports.txt.
  void startKeyer(const std::vector<std::string>& extra = {}) {
    const fs::path sim = fs::path(SPARKWHEEL_BINARY_DIR) / "tools" / "keyer-sim";
    ASSERT_TRUE(fs::is_regular_file(sim)) << sim << " is not built";
    std::vector<std::string> args = {sim.string(), "--socket", (dir_ / "keyer.sock").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<Child>(args, std::vector<std::string>{}, dir_ / "reports.txt",
                                   dir_ / "sim.err");
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / "keyer.sock"); }));
  }
  std::vector<std::string> keyerEnv() const {
    return {"KYROLINK_SIMULATOR=" + (dir_ / "keyer.sock").string(), "LD_LIBRARY_PATH="};
  }
  // The port values of the keyer's port-0 reports ("fe" down, "ff" up), repeats collapsed.
  std::string keyReports() const {
    std::string out;
    for (const auto& l : lines(readFile(dir_ / "reports.txt"))) {
      if (!l.starts_with("00 01 ")) continue;
      const char c = l.substr(6, 2) == "fe" ? 'D' : 'U';
      if (out.empty() || out.back() != c) out += c;
    }
    return out;
  }

  fs::path lineLog() const { return dir_ / "lines.txt"; }
  std::string out() const { return readFile(dir_ / "out.txt"); }
  std::string err() const { return readFile(dir_ / "err.txt"); }
  // The last state of a line in the line log ("DTR on", "RTS off"), "" when never set.
  std::string lastOf(const std::string& line) const {
    std::string last;
    for (const auto& l : lines(readFile(lineLog())))
      if (l.starts_with(line)) last = l;
    return last;
  }
  // The lengths of the marks in the trace, in ms.
  std::vector<double> marks() const {
    std::vector<double> out;
    double down = -1;
    for (const auto& l : lines(this->out())) {
      if (l.ends_with(" KEY down")) down = std::stod(l);
      if (l.ends_with(" KEY up") && down >= 0) out.push_back(std::stod(l) - down), down = -1;
    }
    return out;
  }
  // Stops the daemon by ESC 5; its exit status (0 when it ended cleanly).
  int exitStatus(Client& client) {
    client.send(kEsc + "5");
    const auto status = daemon_->wait();
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
  }

  std::string keyd_;
  fs::path dir_;
  std::unique_ptr<Child> daemon_, sim_;
};

// Text keys the port's DTR line (cwdaemon's wiring: DTR keys, RTS is PTT), and each reply
// comes back once what it waits for has been keyed: "h" and the text of ESC h after the next
// text, a text ending in "^" itself.
TEST_F(Keyd, KeysTextAndRepliesOnceItIsSent) {
  const int port = start();
  ASSERT_GT(port, 0) << err();
  Client client(port);
  client.send(kEsc + "hfirst");
  client.send("EE");
  const auto first = client.reply();
  ASSERT_TRUE(first.has_value()) << err();
  EXPECT_EQ(*first, "hfirst\r\n");
  EXPECT_EQ(count(out(), "KEY up"), 2u) << out();  // both marks were keyed before it
  client.send("T^");
  const auto second = client.reply();
  ASSERT_TRUE(second.has_value()) << err();
  EXPECT_EQ(*second, "T\r\n");
  EXPECT_EQ(count(out(), "KEY up"), 3u) << out();
  EXPECT_EQ(count(readFile(lineLog()), "DTR on"), 3u) << readFile(lineLog());
  EXPECT_EQ(readFile(lineLog()).find("RTS on"), std::string::npos);
  EXPECT_EQ(exitStatus(client), 0) << err();
  EXPECT_NE(err().find("stopped; key and PTT are up"), std::string::npos) << err();
  EXPECT_EQ(lastOf("DTR"), "DTR off");
  EXPECT_EQ(lastLine(readFile(lineLog())), "close");
}

// ESC 2 sets the speed from the next text (a 10 WPM dash is at least 360 ms: marks are never
// cut short, so the bound holds on a loaded machine too); ESC 0 brings the start speed of
// -s 36 back (a 100 ms dash, far from 360 even when late).
TEST_F(Keyd, SpeedChangesApplyAndResetBringsTheStartSpeedBack) {
  const int port = start({"-d", "COM1", "-s", "36"});
  ASSERT_GT(port, 0) << err();
  Client client(port);
  client.send(kEsc + "210");
  client.send("T^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  client.send(kEsc + "0");
  client.send("T^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  client.send(kEsc + "260");       // beyond the steps: the fastest, and a line in the log
  client.send(kEsc + "7" + "50");  // marks 0.6 of a unit longer: a 53 ms dot at 36 WPM
  client.send("E^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  const auto m = marks();
  ASSERT_EQ(m.size(), 3u) << out();
  EXPECT_GE(m[0], 359.0) << out();
  EXPECT_LT(m[1], 300.0) << out();
  EXPECT_GE(m[2], 52.5) << out();
  EXPECT_EQ(exitStatus(client), 0) << err();
  EXPECT_NE(err().find("speed 60 WPM is outside 5..36: keying at 36 WPM"), std::string::npos)
      << err();
}

// ESC 4 mid-text: the character being keyed ends and nothing after it is sent; the key is up.
// In word mode (ESC 6) the word being keyed is finished first.
TEST_F(Keyd, AbortStopsTheTextWithTheKeyUp) {
  struct Case {
    bool wordMode;
    std::size_t minMarks, maxMarks;  // of "PARIS PARIS PARIS": 14 marks a word
  } cases[] = {{false, 1, 13}, {true, 14, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wordMode ? "word mode" : "character mode");
    const int port = start();
    ASSERT_GT(port, 0) << err();
    Client client(port);
    if (c.wordMode) client.send(kEsc + "6");
    client.send("PARIS PARIS PARIS");
    ASSERT_TRUE(waitFor([&] { return out().find("KEY down") != std::string::npos; })) << err();
    client.send(kEsc + "4");
    // A reply to a text after the abort: by then whatever the abort left has been keyed.
    client.send(kEsc + "hafter");
    client.send("E");
    ASSERT_EQ(client.reply(), "hafter\r\n") << err();
    const std::size_t keyed = count(out(), "KEY down") - 1;  // less the E
    EXPECT_GE(keyed, c.minMarks) << out();
    EXPECT_LE(keyed, c.maxMarks) << out();
    EXPECT_TRUE(lastLine(out()).ends_with("KEY up")) << out();
    EXPECT_EQ(lastOf("DTR"), "DTR off");
    EXPECT_EQ(exitStatus(client), 0) << err();
    daemon_.reset();
  }
}

// ESC a1 raises PTT (RTS when DTR keys) and it stays up across a text until ESC a0 or an
// abort; ESC d gives each text its own PTT lead, dropped after the text.
TEST_F(Keyd, PttByCommandAndByDelay) {
  const int port = start();
  ASSERT_GT(port, 0) << err();
  Client client(port);
  client.send(kEsc + "a1");
  client.send("E^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  EXPECT_EQ(lastOf("RTS"), "RTS on");
  client.send(kEsc + "a0");
  client.send(kEsc + "d50");
  client.send("E^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  ASSERT_TRUE(waitFor([&] { return count(readFile(lineLog()), "RTS on") == 2; }));
  ASSERT_TRUE(waitFor([&] { return lastOf("RTS") == "RTS off"; })) << readFile(lineLog());
  // PTT on, then the E, then PTT off, for each of the two texts.
  std::string order;
  for (const auto& l : lines(out()))
    if (!l.starts_with("listening")) order += l.substr(l.find(' ') + 1, 5) + ";";
  EXPECT_EQ(order, "PTT o;KEY d;KEY u;PTT o;PTT o;KEY d;KEY u;PTT o;") << out();
  // An abort drops a PTT the client raised, as it drops the key.
  client.send(kEsc + "a1");
  ASSERT_TRUE(waitFor([&] { return lastOf("RTS") == "RTS on"; })) << readFile(lineLog());
  client.send(kEsc + "4");
  EXPECT_TRUE(waitFor([&] { return lastOf("RTS") == "RTS off"; })) << readFile(lineLog());
  EXPECT_EQ(exitStatus(client), 0) << err();
}

// What the protocol has but this station does not, and what the protocol does not have: a line
// in the log, and the daemon keys on. Bad values are refused the same way.
TEST_F(Keyd, CommandsItCannotFollowAreLoggedAndIgnored) {
  const int port = start();
  ASSERT_GT(port, 0) << err();
  Client client(port);
  for (const std::string& c :
       {kEsc + "z", kEsc + "g70", kEsc + "2fast", kEsc + "7" + "99", kEsc + "a2", kEsc + "8"})
    client.send(c);
  client.send("E^");
  ASSERT_EQ(client.reply(), "E\r\n") << err();
  for (const char* logged :
       {"ignored escape 'z': not a command", "ignored escape g \"70\": this station has nothing",
        "ignored escape 2 \"fast\": the speed is not a number",
        "ignored escape 7 \"99\": the weight must be -50..50",
        "ignored escape a \"2\": PTT is 1 or 0", "ignored escape 8: no device named"})
    EXPECT_NE(err().find(logged), std::string::npos) << logged << "\n" << err();
  EXPECT_EQ(count(out(), "KEY down"), 1u);
  EXPECT_EQ(exitStatus(client), 0) << err();
}

// A signal while the key is down: key and PTT come down before the daemon goes.
TEST_F(Keyd, ASignalWhileKeyingLeavesKeyAndPttUp) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const int port = start();
    ASSERT_GT(port, 0) << err();
    Client client(port);
    client.send(kEsc + "d50");
    client.send(kEsc + "25");
    client.send("TTTT");
    ASSERT_TRUE(waitFor([&] { return lastOf("DTR") == "DTR on"; })) << err();
    daemon_->signal(sig);
    const auto status = daemon_->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << " " << err();
    EXPECT_EQ(lastOf("DTR"), "DTR off");
    EXPECT_EQ(lastOf("RTS"), "RTS off");
    EXPECT_NE(err().find("stopped by SIG"), std::string::npos) << err();
    daemon_.reset();
  }
}

// The USB keyer through kyrolink: each mark reaches it as its port commands. Unplugged in the
// middle of a text (keyer-sim --fail-after 8, which counts again from a replug), the text is
// dropped with a line in the log, the
// keyer is keyed up through a fresh connection and the next text is keyed again.
TEST_F(Keyd, KeysTheUsbKeyerAndGetsOverAnUnplug) {
  startKeyer({"--fail-after", "8"});
  const int port = start({"--keyer"}, keyerEnv());
  ASSERT_GT(port, 0) << err();
  Client client(port);
  client.send(kEsc + "236");
  client.send("EEEEEEEEEE");
  ASSERT_TRUE(waitFor([&] {
    return err().find("the keyer refused a report") != std::string::npos;
  })) << err();
  ASSERT_TRUE(waitFor([&] {
    return err().find("the key port is open again") != std::string::npos;
  })) << err();
  EXPECT_NE(err().find("the text was dropped"), std::string::npos) << err();
  EXPECT_NE(err().find("the key port is open again; key and PTT are up"), std::string::npos)
      << err();
  client.send("E^");
  ASSERT_EQ(client.reply(), "E\r\n") << err();
  EXPECT_TRUE(keyReports().ends_with("UDU")) << keyReports();
  EXPECT_EQ(exitStatus(client), 0) << err();
  EXPECT_TRUE(keyReports().ends_with("U"));
}

// ESC c keys down for its seconds, then up; an abort ends it at once.
TEST_F(Keyd, TuneKeysDownForItsSecondsOrUntilAnAbort) {
  const int port = start();
  ASSERT_GT(port, 0) << err();
  Client client(port);
  client.send(kEsc + "c1");
  ASSERT_TRUE(waitFor([&] { return out().find("KEY up") != std::string::npos; })) << err();
  client.send(kEsc + "c10");
  ASSERT_TRUE(waitFor([&] { return count(out(), "KEY down") == 2; })) << err();
  client.send(kEsc + "4");
  ASSERT_TRUE(waitFor([&] { return count(out(), "KEY up") == 2; })) << err();
  const auto m = marks();
  ASSERT_EQ(m.size(), 2u) << out();
  EXPECT_GE(m[0], 1000.0) << out();
  EXPECT_LT(m[1], 9000.0) << out();
  EXPECT_EQ(lastOf("DTR"), "DTR off");
  EXPECT_EQ(exitStatus(client), 0) << err();
}

// ESC 8 moves the keying to another device: here from no line to the line-log port.
TEST_F(Keyd, DeviceCommandKeysAnotherPort) {
  const int port = start({"-d", "null"});
  ASSERT_GT(port, 0) << err();
  Client client(port);
  client.send("E^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  EXPECT_FALSE(fs::exists(lineLog()));
  client.send(kEsc + "8COM1");
  client.send("E^");
  ASSERT_TRUE(client.reply().has_value()) << err();
  EXPECT_NE(readFile(lineLog()).find("open COM1\n"), std::string::npos) << readFile(lineLog());
  EXPECT_EQ(count(readFile(lineLog()), "DTR on"), 1u) << readFile(lineLog());
  EXPECT_NE(err().find("keying COM1"), std::string::npos) << err();
  EXPECT_EQ(exitStatus(client), 0) << err();
  EXPECT_EQ(lastOf("DTR"), "DTR off");
}

// Without -n the daemon goes to the background once it listens: the command returns at once
// with status 0 and the daemon keys on.
TEST_F(Keyd, WithoutNoForkItKeysInTheBackground) {
  fs::remove(lineLog());
  Child run({keyd_, "-p", "0", "-d", "COM1"}, {"SPARKWHEEL_KEY_LINE_LOG=" + lineLog().string()},
            dir_ / "out.txt", dir_ / "err.txt");
  const auto status = run.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err();
  const std::string first = out();
  const auto at = first.find(" port ");
  ASSERT_NE(at, std::string::npos) << first << err();
  Client client(std::stoi(first.substr(at + 6)));
  client.send("E^");
  EXPECT_EQ(client.reply(), "E\r\n");
  client.send(kEsc + "5");
  ASSERT_TRUE(waitFor([&] { return lastLine(readFile(lineLog())) == "close"; }))
      << readFile(lineLog());
  EXPECT_EQ(lastOf("DTR"), "DTR off");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;
};

class KeydUsage : public Keyd, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(KeydUsage, SaysWhatIsWrong) {
  // "@busy": a port this test holds.
  const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  getsockname(holder, reinterpret_cast<sockaddr*>(&at), &length);
  std::vector<std::string> args = GetParam().args;
  for (auto& a : args)
    if (a == "@busy") a = std::to_string(ntohs(at.sin_port));
  args.insert(args.begin(), keyd_);
  Child run(args, {}, dir_ / "out.txt", dir_ / "err.txt");
  const auto status = run.wait();
  close(holder);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == GetParam().status) << err();
  EXPECT_NE(err().find(GetParam().message), std::string::npos) << err();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeydUsage,
    ::testing::Values(
        UsageCase{"NothingToKey", {"-n"}, 2, "nothing to key"},
        UsageCase{"PortOutOfRange", {"-n", "--trace", "-p", "70000"}, 2, "-p must be 0..65535"},
        UsageCase{"SpeedOutOfRange", {"-n", "--trace", "-s", "61"}, 2, "-s must be 5..36"},
        UsageCase{"KeyerAndDevice", {"-n", "--keyer", "-d", "ttyS0"}, 2, "exclude each other"},
        UsageCase{"UnknownOption", {"-n", "--trace", "-x"}, 2, "unknown option -x"},
        UsageCase{"NotAnAddress", {"-n", "--trace", "--listen", "localhost"}, 1, "not an address"},
        UsageCase{"PortInUse", {"-n", "--trace", "-p", "@busy"}, 1, "Address already in use"},
        UsageCase{"MissingDevice",
                  {"-n", "-p", "0", "-d", "/dev/sparkwheel-no-such-tty"},
                  1,
                  "can't open /dev/sparkwheel-no-such-tty"},
        // Going to the background waits until the device is open, so the shell hears why.
        UsageCase{"MissingDeviceInTheBackground",
                  {"-p", "0", "-d", "/dev/sparkwheel-no-such-tty"},
                  1,
                  "can't open /dev/sparkwheel-no-such-tty"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Keyd, HelpSaysTheDefaultAddressIsThisMachineOnly) {
  Child run({keyd_, "--help"}, {}, dir_ / "out.txt", dir_ / "err.txt");
  const auto status = run.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_NE(out().find("default 127.0.0.1, this machine"), std::string::npos) << out();
  EXPECT_NE(out().find("Anyone who can reach the port can key the"), std::string::npos) << out();
}

}  // namespace

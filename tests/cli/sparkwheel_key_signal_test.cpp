// sparkwheel-key ended from outside while it keys a real line: by a signal (the terminal
// closing, Ctrl-C, kill, ...), by the reader of its trace going away, or by a keyer that is
// unplugged. Whatever ends it, the radio's last command is key up. The program runs as its own
// process against tools/keyer-sim, and against a port that exists only as a file of line
// changes (SPARKWHEEL_KEY_LINE_LOG), so no serial device or pty is needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// Waits (bounded, never timed) until `ready` holds.
bool waitFor(const std::function<bool()>& ready,
             std::chrono::seconds guard = std::chrono::seconds(30)) {
  const auto end = Clock::now() + guard;
  while (!ready()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A child process; its stdout and stderr go to files, or stdout to a pipe.
class Child {
 public:
  Child(std::vector<std::string> args, const std::vector<std::string>& env, const fs::path& out,
        const fs::path& err, bool stdoutPipe = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (stdoutPipe && pipe(fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, fds[0]);
      posix_spawn_file_actions_addclose(&actions, fds[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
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
    if (fds[1] >= 0) close(fds[1]);
    pipe_ = fds[0];
  }
  ~Child() {
    if (pipe_ >= 0) close(pipe_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int s) { kill(pid_, s); }
  // Reads the pipe up to its first line break, then closes it.
  std::string firstLineThenClose() {
    std::string line;
    char c = 0;
    while (read(pipe_, &c, 1) == 1 && c != '\n') line += c;
    close(pipe_);
    pipe_ = -1;
    return line;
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
  int pipe_ = -1;
  std::optional<int> status_;
};

class KeyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = program("sparkwheel-key");
    ASSERT_TRUE(fs::is_regular_file(key_)) << key_ << " is not built";
    dir_ = fs::temp_directory_path() / ("sparkwheel_key_signal_" + std::to_string(getpid()) + "_" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
  }

  // Starts keyer-sim; its stdout (one line per report it took) goes to reports().
  void startKeyer(const std::vector<std::string>& extra = {}) {
    const fs::path sim = fs::path(SPARKWHEEL_BINARY_DIR) / "tools" / "keyer-sim";
    ASSERT_TRUE(fs::is_regular_file(sim)) << sim << " is not built";
    std::vector<std::string> args = {sim.string(), "--socket", (dir_ / "keyer.sock").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<Child>(args, std::vector<std::string>{}, reports(), dir_ / "sim.err");
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir_ / "keyer.sock"); }));
  }
  fs::path reports() const { return dir_ / "reports.txt"; }
  std::vector<std::string> keyerEnv() const {
    return {"KYROLINK_SIMULATOR=" + (dir_ / "keyer.sock").string(), "LD_LIBRARY_PATH="};
  }
  // The port value of the last port-0 report the keyer took ("fe" down, "ff" up).
  std::string lastKeyReport() const {
    std::string last;
    for (const auto& l : lines(readFile(reports())))
      if (l.starts_with("00 01 ")) last = l.substr(6, 2);
    return last;
  }
  std::unique_ptr<Child> runKey(std::vector<std::string> args, const std::vector<std::string>& env,
                                bool stdoutPipe = false) {
    args.insert(args.begin(), key_);
    return std::make_unique<Child>(args, env, dir_ / "out.txt", dir_ / "err.txt", stdoutPipe);
  }
  std::string err() const { return readFile(dir_ / "err.txt"); }
  std::string out() const { return readFile(dir_ / "out.txt"); }

  std::string key_;
  fs::path dir_;
  std::unique_ptr<Child> sim_;
};

struct SignalCase {
  const char* name;
  int signal;
};

class KeyedWhenSignalled : public KeyRun, public ::testing::WithParamInterface<SignalCase> {};

// Long dashes at the slowest speed: the signal comes while the key is down.
const std::vector<std::string> kLongText = {"--speed", "0", "TTTTTTTTTT"};

TEST_P(KeyedWhenSignalled, TheUsbKeyerIsKeyedUpBeforeTheProgramEnds) {
  startKeyer();
  std::vector<std::string> args = {"--keyer"};
  args.insert(args.end(), kLongText.begin(), kLongText.end());
  auto run = runKey(args, keyerEnv());
  ASSERT_TRUE(run->started());
  ASSERT_TRUE(waitFor([&] { return lastKeyReport() == "fe"; })) << err();
  run->signal(GetParam().signal);
  const auto status = run->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << " " << err();
  EXPECT_EQ(lastKeyReport(), "ff") << readFile(reports());
  EXPECT_NE(err().find(std::string("stopped by ") + GetParam().name + "; key and PTT are up"),
            std::string::npos)
      << err();
}

TEST_P(KeyedWhenSignalled, TheSerialKeyAndPttLinesComeDownBeforeTheProgramEnds) {
  const fs::path log = dir_ / "lines.txt";
  std::vector<std::string> args = {"--port", "COM1", "--ptt-lead", "100"};
  args.insert(args.end(), kLongText.begin(), kLongText.end());
  auto run = runKey(args, {"SPARKWHEEL_KEY_LINE_LOG=" + log.string()});
  ASSERT_TRUE(run->started());
  ASSERT_TRUE(waitFor([&] { return readFile(log).find("RTS on") != std::string::npos; })) << err();
  run->signal(GetParam().signal);
  const auto status = run->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << " " << err();
  std::string rts, dtr, last;
  for (const auto& l : lines(readFile(log))) {
    if (l.starts_with("RTS")) rts = l;
    if (l.starts_with("DTR")) dtr = l;
    last = l;
  }
  EXPECT_EQ(rts, "RTS off");
  EXPECT_EQ(dtr, "DTR off");
  EXPECT_EQ(last, "close");
  EXPECT_NE(err().find(std::string("stopped by ") + GetParam().name), std::string::npos) << err();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KeyedWhenSignalled,
    ::testing::Values(SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGINT", SIGINT},
                      SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGQUIT", SIGQUIT},
                      SignalCase{"SIGUSR1", SIGUSR1}, SignalCase{"SIGUSR2", SIGUSR2},
                      SignalCase{"SIGALRM", SIGALRM}, SignalCase{"SIGXCPU", SIGXCPU}),
    [](const auto& param) { return std::string(param.param.name); });

// `sparkwheel-key --trace ... | head -1`: the trace's reader goes away mid-text. That ends the
// output, and the run; the keyer is keyed up, and the program is not killed by SIGPIPE.
TEST_F(KeyRun, ATraceReaderThatGoesAwayEndsTheRunWithTheKeyUp) {
  startKeyer();
  std::vector<std::string> args = {"--keyer", "--trace"};
  args.insert(args.end(), kLongText.begin(), kLongText.end());
  auto run = runKey(args, keyerEnv(), true);
  ASSERT_TRUE(run->started());
  EXPECT_TRUE(run->firstLineThenClose().ends_with("KEY down"));
  const auto status = run->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << " " << err();
  EXPECT_EQ(lastKeyReport(), "ff") << readFile(reports());
  EXPECT_NE(err().find("key and PTT are up"), std::string::npos) << err();
}

// A SIGPIPE sent from outside, with no pipe closed, changes nothing: the text is keyed out.
TEST_F(KeyRun, ASigpipeFromOutsideIsNoReasonToStop) {
  startKeyer();
  auto run = runKey({"--keyer", "--speed", "31", "TT"}, keyerEnv());
  ASSERT_TRUE(run->started());
  ASSERT_TRUE(waitFor([&] { return lastKeyReport() == "fe"; })) << err();
  run->signal(SIGPIPE);
  const auto status = run->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << " " << err();
  EXPECT_EQ(lastKeyReport(), "ff");
}

// The keyer is unplugged in the middle of the text (keyer-sim --fail-after N refuses report
// N + 1 and drops its connections; a new connection finds it again). The program stops at
// the refused report, says which and when, keys up through a fresh connection and exits 1;
// its trace stops there too.
struct UnplugCase {
  const char* name;
  const char* failAfter;  // reports: cancel at open, then down, up, down, up, ...
  const char* refused;
};

class KeyerUnplugged : public KeyRun, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(KeyerUnplugged, TheRunStopsAtTheFirstRefusedReportAndSaysSo) {
  startKeyer({"--fail-after", GetParam().failAfter});
  auto run = runKey({"--keyer", "--trace", "--speed", "31", "EEEEEEEEEE"}, keyerEnv());
  ASSERT_TRUE(run->started());
  const auto status = run->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << " " << err();
  EXPECT_NE(err().find(std::string("the keyer refused a report (") + GetParam().refused + " at "),
            std::string::npos)
      << err();
  EXPECT_NE(err().find("ms); stopped keying; key and PTT are up"), std::string::npos) << err();
  // Two marks went through; the trace ends with the key up it was given at the end.
  const auto trace = lines(out());
  ASSERT_EQ(trace.size(), 4u) << out();
  EXPECT_TRUE(trace.back().ends_with("KEY up")) << out();
  EXPECT_EQ(lastKeyReport(), "ff") << readFile(reports());
}

INSTANTIATE_TEST_SUITE_P(Reports, KeyerUnplugged,
                         ::testing::Values(UnplugCase{"KeyUpRefused", "4", "KEY up"},
                                           UnplugCase{"KeyDownRefused", "5", "KEY down"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

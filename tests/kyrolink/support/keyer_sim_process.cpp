/*
 * Runs the simulator as a child with its three standard streams on pipes, and removes temporary
 * directories. The constructor spawns it and reads stderr until the start message. Reports then
 * come from stdout through readLine, which keeps unfinished text in a buffer per stream.
 * Destruction goes through kill() before the pipes are closed.
 */
#include "kyrolink/support/keyer_sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace kyrolink::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string simulatorBinary() {
  return std::string(SPARKWHEEL_BINARY_DIR) + "/tools/keyer-sim";
}

}  // namespace

KeyerSimProcess::KeyerSimProcess(const std::string& socketPath,
                                 const std::vector<std::string>& extraArgs)
    : socketPath_(socketPath) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of the child, except for the copies that dup2 puts on its
  // standard streams.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

  std::vector<std::string> args = {simulatorBinary(), "--socket", socketPath};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so args must be complete before this loop and
  // stay unchanged until the spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  stderrFd_ = err[0];
  if (rc != 0) {
    // With no child to signal or reap, -1 makes kill() return at once. The pipe ends are already
    // stored, so the destructor still closes them.
    pid_ = -1;
    return;
  }
  // The simulator says on stderr when it listens; anything else first is a failure to start.
  auto line = readLine(stderrFd_, stderrBuffer_, std::chrono::seconds(20));
  started_ = line && line->find("listening on") != std::string::npos;
}

KeyerSimProcess::~KeyerSimProcess() {
  kill();
  for (int fd : {stdinFd_, stdoutFd_, stderrFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

bool KeyerSimProcess::kill() {
  // A second call, such as the destructor's after a test's own, finds -1 here and reports success.
  if (pid_ <= 0) return true;
  // A descriptor that becomes readable when the child exits, so its end is waited for with a
  // guard and without polling.
  const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  ::kill(pid_, SIGTERM);
  bool ended = true;
  if (exited >= 0) {
    pollfd p{exited, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, 10000)) < 0 && errno == EINTR) {
    }
    ended = r > 0;
    ::close(exited);
  }
  // A child still running after ten seconds is forced to end, so the waitpid below can't hang on
  // it.
  if (!ended) ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return ended;
}

std::optional<std::string> KeyerSimProcess::readLine(int fd, std::string& buffer,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered text is searched before the clock is checked. If one read brings "a\nb\n", the
    // first call returns "a" and the next returns "b" without touching the descriptor.
    const auto end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    // Recomputed on each pass, so partial lines and interrupted polls don't extend the deadline.
    // Under one millisecond rounds to 0 and counts as expired.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> KeyerSimProcess::nextReport(std::chrono::milliseconds timeout) {
  return readLine(stdoutFd_, stdoutBuffer_, timeout);
}

std::vector<std::string> KeyerSimProcess::nextReports(std::size_t n) {
  std::vector<std::string> lines;
  while (lines.size() < n) {
    auto line = nextReport();
    if (!line) break;
    lines.push_back(*line);
  }
  return lines;
}

void KeyerSimProcess::command(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] auto n = ::write(stdinFd_, text.data(), text.size());
}

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kyrolink-test-XXXXXX";
  // mkdtemp replaces the X characters inside pattern itself. On failure path_ stays empty, which
  // the destructor takes as nothing to remove.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kyrolink::testing

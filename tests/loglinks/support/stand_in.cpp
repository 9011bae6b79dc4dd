#include "loglinks/support/stand_in.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace sparkwheel::testing {

BusDir::BusDir() {
  std::string pattern = std::filesystem::temp_directory_path() / "swlinks-XXXXXX";
  // mkdtemp fills in the X characters in place and creates the directory for its owner only. On
  // failure the path stays empty.
  if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
}

BusDir::~BusDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

StandIn::StandIn(const std::string& tool, std::vector<std::string> args,
                 const std::string& busDir) {
  const std::string program = std::string(SPARKWHEEL_BINARY_DIR) + "/tools/" + tool;
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of other children. The copy made by dup2 loses the
  // flag, so the child keeps its standard output.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  args.insert(args.begin(), {program});
  args.push_back("--bus-dir");
  args.push_back(busDir);
  // These pointers lead into the strings of args, which must not change from here on.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
  ::fcntl(out_, F_SETFL, O_NONBLOCK);
  if (pid_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lines_.empty() && std::chrono::steady_clock::now() < deadline) {
    if (!readAvailable(200)) break;
  }
  if (!lines_.empty() && lines_[0].rfind("ready", 0) == 0) {
    ready_ = true;
    // Counts the "ready" line as taken, so tests see commands only.
    taken_ = 1;
  }
}

StandIn::~StandIn() {
  stop();
  if (out_ >= 0) ::close(out_);
}

// False means the output has ended; a time-out still gives true. Text without a newline waits in
// partial_: from "101\n1 **" the line "101" is stored and "1 **" is kept for the next read.
bool StandIn::readAvailable(int waitMs) {
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n == 0) return false;  // the program closed its output
    if (n < 0) return true;
    partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
  }
}

std::vector<std::string> StandIn::takeLines() {
  readAvailable(0);
  std::vector<std::string> out(lines_.begin() + static_cast<long>(taken_), lines_.end());
  taken_ = lines_.size();
  return out;
}

bool StandIn::waitForLine(const std::string& line, const std::function<void()>& pump,
                          std::chrono::milliseconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  // Searches from the first line not yet taken and leaves taken_ alone.
  std::size_t checked = taken_;
  for (;;) {
    for (; checked < lines_.size(); ++checked)
      if (lines_[checked] == line) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (pump) pump();
    // The last read may bring lines together with the end of output, so those are compared before
    // giving up.
    if (!readAvailable(pump ? 10 : 100) && checked == lines_.size()) return false;
  }
}

int StandIn::stop(int signal, std::chrono::milliseconds guard) {
  if (pid_ < 0) return -1;
  ::kill(pid_, signal);
  // A stand-in that ignores the signal must fail the test, not hang it: after the guard time
  // it is killed and the result is -1.
  const auto deadline = std::chrono::steady_clock::now() + guard;
  int status = 0;
  pid_t r = 0;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    ::usleep(10000);
  }
  if (r == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  // The raw wait status: 0 for a clean exit, the signal number for a death by signal.
  return r < 0 ? -1 : status;
}

std::vector<std::uint64_t> StandIn::blockedSignalsOfOtherThreads() const {
  std::vector<std::uint64_t> masks;
  if (pid_ < 0) return masks;
  std::error_code ignored;
  const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ignored)) {
    // The main thread's id equals the process id.
    if (entry.path().filename().string() == std::to_string(pid_)) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      // The mask is hexadecimal, with signal n at bit n-1: SIGTERM, 15, is 0x4000.
      if (line.starts_with("SigBlk:")) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  return masks;
}

int StandIn::waitExit(std::chrono::milliseconds guard) {
  if (pid_ < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Serves as the pause between checks and also empties the pipe, so a child with much to print
    // cannot block on it and never exit.
    readAvailable(50);
  }
  return -1;
}

}  // namespace sparkwheel::testing

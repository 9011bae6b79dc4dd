// tools/keyer-sim run as a child process: its stdout lines are the output reports it took, its
// stdin takes "status N".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kyrolink::testing {

class KeyerSimProcess {
 public:
  // Starts the simulator on socketPath with the extra arguments and waits until it listens.
  KeyerSimProcess(const std::string& socketPath, const std::vector<std::string>& extraArgs = {});
  ~KeyerSimProcess();  // ends it (SIGTERM) and reaps it
  KeyerSimProcess(const KeyerSimProcess&) = delete;
  KeyerSimProcess& operator=(const KeyerSimProcess&) = delete;

  bool started() const { return started_; }
  const std::string& socketPath() const { return socketPath_; }

  // The next report line ("00 01 fe 00 00 00 00 00"); nullopt when none came in time. The
  // time-out only guards against a hang.
  std::optional<std::string> nextReport(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The next n reports (shorter when they stop coming).
  std::vector<std::string> nextReports(std::size_t n);

  void command(const std::string& line);  // a line for the simulator's stdin
  // Ends the process (SIGTERM), as an unplugged keyer. False when it did not end on its own
  // within a generous guard and had to be killed.
  bool kill();

 private:
  std::optional<std::string> readLine(int fd, std::string& buffer,
                                      std::chrono::milliseconds timeout);

  std::string socketPath_;
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  std::string stdoutBuffer_;
  std::string stderrBuffer_;
  bool started_ = false;
};

// A fresh private directory under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kyrolink::testing

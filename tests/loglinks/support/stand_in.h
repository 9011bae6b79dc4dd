// A stand-in program (hamlog-sim, logger32-sim) started as its own process on a private bus
// directory, with its stdout read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sparkwheel::testing {

// A private bus directory, removed with everything in it at the end.
struct BusDir {
  BusDir();
  ~BusDir();
  BusDir(const BusDir&) = delete;
  BusDir& operator=(const BusDir&) = delete;
  std::string path;
};

class StandIn {
 public:
  // tool: "hamlog-sim" or "logger32-sim" from the build's tools folder. Waits for its
  // "ready" line (the window exists); ready() tells whether it came.
  StandIn(const std::string& tool, std::vector<std::string> args, const std::string& busDir);
  ~StandIn();  // SIGTERM, then reaps it
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool ready() const { return ready_; }
  // Every line printed since the last call, without waiting: a stand-in prints a command's
  // line before it answers, so after a send returns its lines are all there.
  std::vector<std::string> takeLines();
  // Reads lines until one equals `line`, running `pump` between reads (the console's
  // dispatch); false after the guard time-out. Lines read on the way are kept for takeLines.
  bool waitForLine(const std::string& line, const std::function<void()>& pump = {},
                   std::chrono::milliseconds guard = std::chrono::seconds(20));
  // Ends it with the signal (SIGTERM by default) and returns its exit status as waitpid
  // gives it, -1 when it was not running.
  int stop(int signal = 15, std::chrono::milliseconds guard = std::chrono::seconds(20));
  // The blocked-signal masks of its threads other than the main one.
  std::vector<std::uint64_t> blockedSignalsOfOtherThreads() const;
  // Waits (bounded) for it to exit by itself; its exit code, or -1.
  int waitExit(std::chrono::milliseconds guard = std::chrono::seconds(20));

 private:
  bool readAvailable(int waitMs);
  pid_t pid_ = -1;
  int out_ = -1;
  bool ready_ = false;
  std::string partial_;
  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
};

}  // namespace sparkwheel::testing

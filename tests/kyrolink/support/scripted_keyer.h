// A keyer played by the test itself on the simulator's socket framing: it sends only the input
// reports the test gives it, and can take output reports without answering them, as a keyer
// that has stopped responding does. Unlike tools/keyer-sim it lets a test see the moment a
// write is in flight, so that what the library does meanwhile is checked without timing.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kyrolink/sim_framing.h"

namespace kyrolink::testing {

class ScriptedKeyer {
 public:
  explicit ScriptedKeyer(const std::string& socketPath,
                         const std::string& product = "USB Keyer Sim2.5");
  ~ScriptedKeyer();
  ScriptedKeyer(const ScriptedKeyer&) = delete;
  ScriptedKeyer& operator=(const ScriptedKeyer&) = delete;

  bool listening() const { return listenFd_ >= 0; }
  const std::string& socketPath() const { return socketPath_; }

  // The next output report received ("00 01 fe 00 00 00 00 00"), answered or not; nullopt
  // when none came within the guard.
  std::optional<std::string> nextReport(std::chrono::milliseconds guard = std::chrono::seconds(10));

  // While holding, output reports are received but not answered.
  void holdAnswers();
  // Waits until n reports wait for an answer; false when they did not come within the guard.
  bool waitUnanswered(std::size_t n, std::chrono::milliseconds guard = std::chrono::seconds(10));
  // Answers every waiting report as taken and stops holding.
  void answerAll();

  // One input report (report id first) to every open connection.
  void sendInput(const std::array<std::uint8_t, 9>& report);

 private:
  void run();
  void acceptClient();
  void readClient(int fd);
  void closeClient(int fd);
  void sendFrame(int fd, std::uint8_t type, const std::uint8_t* payload, std::size_t length);

  std::string socketPath_;
  std::string product_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool holding_ = false;
  std::map<int, std::unique_ptr<sim::FrameReader>> clients_;
  std::deque<std::string> received_;
  std::vector<int> unanswered_;  // the connection of each report waiting for its answer
};

}  // namespace kyrolink::testing

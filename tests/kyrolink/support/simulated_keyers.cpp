/*
 * Test fixture that joins a private directory, the loaded library and simulator processes. SetUp
 * prepares the environment and library, startKeyers launches processes and publishes their
 * sockets, and the helpers compare library calls with the reports a keyer took.
 */
#include "kyrolink/support/simulated_keyers.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kyrolink::testing {

void SimulatedKeyers::SetUp() {
  ASSERT_FALSE(dir_.path().empty());
  const std::string bus = dir_.file("bus");
  ASSERT_EQ(::mkdir(bus.c_str(), 0700), 0);
  ::setenv("SPARKWHEEL_BUS_DIR", bus.c_str(), 1);
  ::unsetenv("KYROLINK_SIMULATOR");
  lib_ = std::make_unique<KyrolinkLibrary>();
  ASSERT_TRUE(lib_->loaded()) << lib_->error;
}

void SimulatedKeyers::TearDown() {
  lib_.reset();  // closes what a test left open while the keyers still listen
  for (std::size_t i = 0; i < keyers_.size(); ++i) {
    // A forced kill is recorded as a failure, but the loop still ends the remaining keyers.
    EXPECT_TRUE(keyers_[i]->kill()) << "keyer-sim " << i << " did not end on SIGTERM";
  }
  keyers_.clear();
}

void SimulatedKeyers::startKeyers(const std::vector<std::vector<std::string>>& argsPerKeyer) {
  std::string list;
  for (std::size_t i = 0; i < argsPerKeyer.size(); ++i) {
    const std::string socket = dir_.file("keyer" + std::to_string(i) + ".sock");
    keyers_.push_back(std::make_unique<KeyerSimProcess>(socket, argsPerKeyer[i]));
    ASSERT_TRUE(keyers_.back()->started()) << "keyer-sim did not start on " << socket;
    // Two keyers give "<dir>/keyer0.sock:<dir>/keyer1.sock", in index order. The variable is set
    // after the loop, when each simulator has reported that it listens.
    list += (list.empty() ? "" : ":") + socket;
  }
  ::setenv("KYROLINK_SIMULATOR", list.c_str(), 1);
}

int SimulatedKeyers::openAndExpectCancel(std::size_t keyerIndex) {
  const int id = lib_->open(0);
  EXPECT_GE(id, 0);
  if (id >= 0) {
    // Taking this report off the queue matters to reportsUntilSentinel, which would otherwise stop
    // at it and return nothing.
    EXPECT_EQ(keyer(keyerIndex).nextReport(), kCancelReport);
  }
  return id;
}

std::vector<std::string> SimulatedKeyers::reportsUntilSentinel(int id, std::size_t keyerIndex) {
  // The cancel is sent last, so reports read before it belong to earlier calls. It is consumed but
  // left out of the result.
  EXPECT_EQ(lib_->txCancel(id), 0);
  std::vector<std::string> reports;
  for (;;) {
    auto line = keyer(keyerIndex).nextReport();
    if (!line) {
      ADD_FAILURE() << "the keyer never took the sentinel cancel";
      return reports;
    }
    if (*line == kCancelReport) return reports;
    reports.push_back(*line);
  }
}

}  // namespace kyrolink::testing

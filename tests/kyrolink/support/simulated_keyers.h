// A test with simulated keyers on sockets in a private folder, named to the library through
// KYROLINK_SIMULATOR, and the library loaded as the host loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kyrolink/support/keyer_sim_process.h"
#include "kyrolink/support/kyrolink_library.h"

namespace kyrolink::testing {

inline constexpr char kCancelReport[] = "00 34 00 00 00 00 00 00";

class SimulatedKeyers : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One simulator per argument list, in KYROLINK_SIMULATOR in that order.
  void startKeyers(const std::vector<std::vector<std::string>>& argsPerKeyer);
  KeyerSimProcess& keyer(std::size_t i) { return *keyers_.at(i); }

  // Opens the next keyer and checks the cancel the library sends at open.
  int openAndExpectCancel(std::size_t keyerIndex);
  // Sends a cancel and returns the reports the keyer took before it: what the calls since the
  // last check sent, and that they sent nothing more.
  std::vector<std::string> reportsUntilSentinel(int id, std::size_t keyerIndex = 0);

  TempDir dir_;
  std::vector<std::unique_ptr<KeyerSimProcess>> keyers_;
  std::unique_ptr<KyrolinkLibrary> lib_;
};

}  // namespace kyrolink::testing

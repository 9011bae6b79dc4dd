// Connections as a host sees them: ids, two keyers and a third refused, invalid ids, the
// broken state after a failed write and recovery, status callbacks, unloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "kyrolink/support/scripted_keyer.h"
#include "kyrolink/support/simulated_keyers.h"
#include "platform/posix/window_bus.h"

namespace kyrolink::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class KeyerConnections : public SimulatedKeyers {};

TEST_F(KeyerConnections, TwoKeyersGetIds0And1AndAThirdOpenIsRefused) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}, {}}));
  EXPECT_EQ(openAndExpectCancel(0), 0);
  EXPECT_EQ(openAndExpectCancel(1), 1);
  EXPECT_EQ(lib_->open(0), -1);

  // Each id reaches its own keyer.
  EXPECT_EQ(lib_->writeData(1, 0, 254), 0);
  EXPECT_EQ(lib_->writeData(0, 0, 255), 0);
  EXPECT_EQ(reportsUntilSentinel(1, 1), std::vector<std::string>{"00 01 fe 00 00 00 00 00"});
  EXPECT_EQ(reportsUntilSentinel(0, 0), std::vector<std::string>{"00 01 ff 00 00 00 00 00"});

  // Closing cancels on that keyer; the freed id and keyer are taken again by the next open.
  EXPECT_EQ(lib_->close(0), 0);
  EXPECT_EQ(keyer(0).nextReport(), kCancelReport);
  EXPECT_EQ(lib_->writeData(0, 0, 254), -1);
  EXPECT_EQ(openAndExpectCancel(0), 0);
  EXPECT_EQ(lib_->open(0), -1);
}

TEST_F(KeyerConnections, InvalidIdsAreRefusedByEveryExport) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}}));
  ASSERT_EQ(openAndExpectCancel(0), 0);
  const std::uint8_t bytes[8] = {0, 1, 254, 0, 0, 0, 0, 0};
  for (int id : {-1, 1, 15, 16, 0x10000}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(lib_->writeData(id, 0, 254), -1);
    EXPECT_EQ(lib_->readData(id, 0), -1);
    EXPECT_EQ(lib_->putChar(id, 'A'), -1);
    EXPECT_EQ(lib_->putCode(id, 0x60), -1);
    EXPECT_EQ(lib_->isTxBusy(id), -1);
    EXPECT_EQ(lib_->setPtt(id, 1), -1);
    EXPECT_EQ(lib_->setPttParam(id, 30, 40), -1);
    EXPECT_EQ(lib_->setPaddle(id, 1), -1);
    EXPECT_EQ(lib_->setWpm(id, 20), -1);
    EXPECT_EQ(lib_->getWpm(id), -1);
    EXPECT_EQ(lib_->txCancel(id), -1);
    EXPECT_EQ(lib_->setCallbackWindow(id, 1234), -1);
    EXPECT_EQ(lib_->setSideTone(id, 3), -1);
    EXPECT_EQ(lib_->getVersion(id), -1);
    EXPECT_EQ(lib_->writeCmd(id, bytes), -1);
    EXPECT_EQ(lib_->close(id), -1);
  }
  // None of them reached the open keyer.
  EXPECT_TRUE(reportsUntilSentinel(0).empty());
}

TEST_F(KeyerConnections, OpenFindsNothingWithoutAKeyer) {
  // No simulator named and no HID keyer on this machine: the hidapi path answers at once.
  EXPECT_EQ(lib_->open(0), -1);
  // Named simulators that are not running, or a device that is not a keyer.
  ::setenv("KYROLINK_SIMULATOR", dir_.file("nobody.sock").c_str(), 1);
  EXPECT_EQ(lib_->open(0), -1);
  ASSERT_NO_FATAL_FAILURE(startKeyers({{"--product-id", "0x0E01"}}));
  EXPECT_EQ(lib_->open(0), -1);
}

// A keyer gets an id only when its report lengths are ones the protocol can use and it takes
// the cancel sent at open within the bound of a write. One that cannot be used is not passed
// over for the next keyer either: ids follow the keyers' order.
TEST_F(KeyerConnections, OpenRefusesAKeyerThatCannotBeUsed) {
  ::setenv("KYROLINK_SIMULATOR_TIMEOUT_MS", "300", 1);
  struct Case {
    std::vector<std::string> args;
    const char* why;  // part of the message; nullptr: the keyer is usable
  };
  const Case cases[] = {
      {{"--output-length", "65535"}, "output reports of 65535 bytes"},
      {{"--output-length", "7"}, "output reports of 7 bytes"},
      {{"--output-length", "66"}, "output reports of 66 bytes"},
      {{"--input-length", "8"}, "input reports of 8"},
      {{"--input-length", "66"}, "input reports of 66"},
      {{"--input-length", "0", "--output-length", "0"}, "input reports of 0"},
      {{"--hang-after", "0"}, "did not answer when it was opened"},
      {{"--output-length", "8", "--input-length", "65"}, nullptr},
      {{"--output-length", "65", "--input-length", "9"}, nullptr},
      {{"--hang-after", "1"}, nullptr},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    ASSERT_NO_FATAL_FAILURE(startKeyers({c.args, {}}));
    const int id = lib_->open(0);
    if (c.why == nullptr) {
      EXPECT_EQ(id, 0);
      EXPECT_EQ(keyer(0).nextReport(), kCancelReport);
      EXPECT_EQ(lib_->lastMessage(), "");
      EXPECT_EQ(lib_->close(0), 0);
    } else {
      EXPECT_EQ(id, -1);
      EXPECT_NE(lib_->lastMessage().find(c.why), std::string::npos) << lib_->lastMessage();
      EXPECT_NE(lib_->lastMessage().find(keyer(0).socketPath()), std::string::npos);
      EXPECT_EQ(lib_->open(0), -1);  // the second keyer is not taken in its place
      EXPECT_EQ(lib_->writeData(0, 0, 254), -1);
    }
    for (auto& k : keyers_) EXPECT_TRUE(k->kill());
    keyers_.clear();
  }
}

TEST_F(KeyerConnections, FailedWriteBreaksTheConnectionUntilClosedAndOpenedAgain) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{"--fail-after", "2"}}));
  const int id = openAndExpectCancel(0);  // report 1
  ASSERT_EQ(id, 0);
  EXPECT_EQ(lib_->writeData(id, 0, 254), 0);  // report 2
  EXPECT_EQ(keyer(0).nextReport(), "00 01 fe 00 00 00 00 00");
  EXPECT_EQ(lib_->writeData(id, 0, 255), -1);  // unplugged

  const std::uint8_t bytes[8] = {0, 1, 255, 0, 0, 0, 0, 0};
  EXPECT_EQ(lib_->writeData(id, 0, 255), -1);
  EXPECT_EQ(lib_->putChar(id, 'A'), -1);
  EXPECT_EQ(lib_->putCode(id, 0x60), -1);
  EXPECT_EQ(lib_->setPtt(id, 0), -1);
  EXPECT_EQ(lib_->setWpm(id, 30), -1);
  EXPECT_EQ(lib_->getWpm(id), 20);  // a failed speed send falls back to the default
  EXPECT_EQ(lib_->txCancel(id), -1);
  EXPECT_EQ(lib_->writeCmd(id, bytes), -1);
  // The id still holds the broken connection until the host closes it.
  EXPECT_EQ(lib_->open(0), -1);

  EXPECT_EQ(lib_->close(id), 0);
  EXPECT_EQ(openAndExpectCancel(0), 0);
  EXPECT_EQ(lib_->writeData(0, 0, 254), 0);
  EXPECT_EQ(keyer(0).nextReport(), "00 01 fe 00 00 00 00 00");
}

TEST_F(KeyerConnections, AVanishedKeyerMakesTheConnectionUnusable) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  keyer(0).kill();
  EXPECT_EQ(lib_->writeData(id, 0, 254), -1);
  EXPECT_EQ(lib_->writeData(id, 0, 255), -1);
  EXPECT_EQ(lib_->close(id), 0);  // returns although the keyer will never report again
  EXPECT_EQ(lib_->open(0), -1);
}

TEST_F(KeyerConnections, UnloadingTheLibraryClosesItsConnections) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}, {}}));
  ASSERT_EQ(openAndExpectCancel(0), 0);
  ASSERT_EQ(openAndExpectCancel(1), 1);
  lib_->unload();
  EXPECT_EQ(keyer(0).nextReport(), kCancelReport);
  EXPECT_EQ(keyer(1).nextReport(), kCancelReport);

  // Loaded again, it starts with every entry free.
  lib_ = std::make_unique<KyrolinkLibrary>();
  ASSERT_TRUE(lib_->loaded()) << lib_->error;
  EXPECT_EQ(openAndExpectCancel(0), 0);
  EXPECT_EQ(openAndExpectCancel(1), 1);
}

// The host keys from its timer thread while its user-interface thread closes the keyer, as at
// shut-down: every call either works or is refused, none after the close reaches the library,
// and the cancel the close sends is the last thing the keyer gets.
TEST_F(KeyerConnections, KeyingWhileAnotherThreadClosesIsSafe) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}}));
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  std::atomic<bool> closed{false};
  std::atomic<bool> stop{false};
  std::atomic<int> sentBeforeClose{0};
  std::atomic<int> badResults{0};
  std::atomic<int> acceptedAfterClose{0};
  std::atomic<int> refusedAfterClose{0};
  std::thread keying([&] {
    for (int i = 0; !stop.load(); ++i) {
      const bool wasClosed = closed.load();
      const int r = lib_->writeData(id, 0, (i % 2) != 0 ? 255 : 254);
      if (r != 0 && r != -1) ++badResults;
      if (r == 0 && wasClosed) ++acceptedAfterClose;
      if (r == 0 && !wasClosed) ++sentBeforeClose;
      if (r == -1 && wasClosed) ++refusedAfterClose;
    }
  });
  const auto guard = std::chrono::steady_clock::now() + seconds(10);
  while (sentBeforeClose.load() < 50 && std::chrono::steady_clock::now() < guard) {
    std::this_thread::yield();
  }
  EXPECT_EQ(lib_->close(id), 0);
  closed.store(true);
  while (refusedAfterClose.load() < 50 && std::chrono::steady_clock::now() < guard) {
    std::this_thread::yield();
  }
  stop.store(true);
  keying.join();
  EXPECT_EQ(badResults.load(), 0);
  EXPECT_EQ(acceptedAfterClose.load(), 0);

  // Opened again, a sentinel on port 1 ends what the keyer took: the key reports, the close's
  // cancel, the open's cancel, the sentinel, and nothing between the two cancels.
  ASSERT_EQ(lib_->open(0), 0);
  ASSERT_EQ(lib_->writeData(0, 1, 0x5A), 0);
  std::vector<std::string> taken;
  for (;;) {
    auto line = keyer(0).nextReport();
    ASSERT_TRUE(line) << "the sentinel never came";
    taken.push_back(*line);
    if (*line == "00 02 5a 00 00 00 00 00") break;
  }
  const auto firstCancel = std::find(taken.begin(), taken.end(), kCancelReport);
  ASSERT_NE(firstCancel, taken.end());
  EXPECT_EQ(std::vector<std::string>(firstCancel, taken.end()),
            (std::vector<std::string>{kCancelReport, kCancelReport, "00 02 5a 00 00 00 00 00"}));
}

// The keyer of id 0 stops answering in the middle of a write. Until the write's bound passes,
// everything that does not need that keyer goes on: the other id, and what id 0 answers from
// what the library keeps; closing id 0 meanwhile holds up nobody else either.
TEST_F(KeyerConnections, AKeyerThatStopsAnsweringHoldsUpOnlyItsOwnWrites) {
  // Long enough that nothing here depends on how fast the machine is.
  ::setenv("KYROLINK_SIMULATOR_TIMEOUT_MS", "30000", 1);
  ScriptedKeyer stalled(dir_.file("stalled.sock"));
  ASSERT_TRUE(stalled.listening());
  ASSERT_NO_FATAL_FAILURE(startKeyers({{}}));
  ::setenv("KYROLINK_SIMULATOR", (stalled.socketPath() + ":" + keyer(0).socketPath()).c_str(), 1);
  ASSERT_EQ(lib_->open(0), 0);
  EXPECT_EQ(stalled.nextReport(), kCancelReport);
  ASSERT_EQ(openAndExpectCancel(0), 1);

  stalled.holdAnswers();
  auto write = std::async(std::launch::async, [&] { return lib_->writeData(0, 0, 254); });
  ASSERT_TRUE(stalled.waitUnanswered(1));
  EXPECT_EQ(lib_->getWpm(0), 20);
  EXPECT_EQ(lib_->isTxBusy(0), 0);
  EXPECT_EQ(lib_->readData(0, 0), 255);
  EXPECT_EQ(lib_->getVersion(0), 25);
  EXPECT_EQ(lib_->writeData(1, 0, 254), 0);
  EXPECT_EQ(write.wait_for(seconds(0)), std::future_status::timeout);
  stalled.answerAll();
  EXPECT_EQ(write.get(), 0);
  EXPECT_EQ(stalled.nextReport(), "00 01 fe 00 00 00 00 00");

  stalled.holdAnswers();
  auto close = std::async(std::launch::async, [&] { return lib_->close(0); });
  ASSERT_TRUE(stalled.waitUnanswered(1));
  EXPECT_EQ(stalled.nextReport(), kCancelReport);
  EXPECT_EQ(lib_->writeData(1, 0, 255), 0);
  EXPECT_EQ(lib_->getVersion(1), 25);
  EXPECT_EQ(close.wait_for(seconds(0)), std::future_status::timeout);
  stalled.answerAll();
  EXPECT_EQ(close.get(), 0);
  EXPECT_EQ(reportsUntilSentinel(1),
            (std::vector<std::string>{"00 01 fe 00 00 00 00 00", "00 01 ff 00 00 00 00 00"}));
}

// A keyer that never answers: the write gives up at its bound and the id is broken, so later
// commands fail at once without reaching the keyer; close and open recover.
TEST_F(KeyerConnections, AWriteThatIsNeverAnsweredFailsAndBreaksTheId) {
  ::setenv("KYROLINK_SIMULATOR_TIMEOUT_MS", "1000", 1);
  ScriptedKeyer stalled(dir_.file("stalled.sock"));
  ASSERT_TRUE(stalled.listening());
  ::setenv("KYROLINK_SIMULATOR", stalled.socketPath().c_str(), 1);
  ASSERT_EQ(lib_->open(0), 0);
  EXPECT_EQ(stalled.nextReport(), kCancelReport);

  stalled.holdAnswers();
  auto write = std::async(std::launch::async, [&] { return lib_->writeData(0, 0, 254); });
  const bool returned = write.wait_for(seconds(20)) == std::future_status::ready;
  if (!returned) stalled.answerAll();  // lets a hung write end so that the test can
  ASSERT_TRUE(returned) << "the write waited far past its bound";
  EXPECT_EQ(write.get(), -1);
  EXPECT_EQ(stalled.nextReport(), "00 01 fe 00 00 00 00 00");

  EXPECT_EQ(lib_->writeData(0, 0, 255), -1);
  EXPECT_EQ(lib_->txCancel(0), -1);
  EXPECT_EQ(lib_->close(0), 0);
  EXPECT_FALSE(stalled.nextReport(milliseconds(0)));

  stalled.answerAll();
  ASSERT_EQ(lib_->open(0), 0);
  EXPECT_EQ(stalled.nextReport(), kCancelReport);
  EXPECT_EQ(lib_->writeData(0, 0, 255), 0);
  EXPECT_EQ(stalled.nextReport(), "00 01 ff 00 00 00 00 00");
}

// Ids 0..15: a seventeenth keyer finds no free entry; the lowest freed id is taken next.
TEST_F(KeyerConnections, SixteenIdsAtMost) {
  ASSERT_NO_FATAL_FAILURE(startKeyers(std::vector<std::vector<std::string>>(17)));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(openAndExpectCancel(static_cast<std::size_t>(i)), i);
  EXPECT_EQ(lib_->open(0), -1);
  EXPECT_EQ(lib_->close(9), 0);
  EXPECT_EQ(lib_->close(7), 0);
  EXPECT_EQ(keyer(9).nextReport(), kCancelReport);
  EXPECT_EQ(keyer(7).nextReport(), kCancelReport);
  EXPECT_EQ(openAndExpectCancel(7), 7);
  EXPECT_EQ(openAndExpectCancel(9), 9);
  EXPECT_EQ(lib_->open(0), -1);
  EXPECT_EQ(lib_->writeData(15, 0, 254), 0);
  EXPECT_EQ(reportsUntilSentinel(15, 15), std::vector<std::string>{"00 01 fe 00 00 00 00 00"});
}

std::size_t entriesIn(const char* folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Opening, breaking, refusing and closing, over and over, leaves no descriptor and no thread.
TEST_F(KeyerConnections, OpenAndCloseLeaveNoDescriptorsOrThreads) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{"--fail-after", "3"}}));
  // An absent keyer in the list is looked for on every open, too.
  ::setenv("KYROLINK_SIMULATOR", (dir_.file("absent.sock") + ":" + keyer(0).socketPath()).c_str(),
           1);
  auto cycle = [this] {
    ASSERT_EQ(openAndExpectCancel(0), 0);       // report 1
    EXPECT_EQ(lib_->open(0), -1);               // the only keyer is held
    EXPECT_EQ(lib_->writeData(0, 0, 254), 0);   // 2
    EXPECT_EQ(lib_->writeData(0, 0, 255), 0);   // 3
    EXPECT_EQ(lib_->writeData(0, 0, 254), -1);  // unplugged: broken
    EXPECT_EQ(keyer(0).nextReports(2).size(), 2u);
    EXPECT_EQ(lib_->close(0), 0);
  };
  ASSERT_NO_FATAL_FAILURE(cycle());  // whatever is made once per process is made now
  const std::size_t fds = entriesIn("/proc/self/fd");
  const std::size_t threads = entriesIn("/proc/self/task");
  for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(cycle());
  EXPECT_EQ(entriesIn("/proc/self/fd"), fds);
  EXPECT_EQ(entriesIn("/proc/self/task"), threads);
}

// A host window on the message bus, recording the statuses the library reports to it.
class StatusWindow {
 public:
  StatusWindow() {
    message_ = bus_.registerMessage("KYROLINK.DLL");
    window_ = bus_.createWindow(
        "KyrolinkTestHost", "status window",
        [this](sparkwheel::platform::WindowHandle, const sparkwheel::platform::WindowMessage& m) {
          if (m.message == message_ && m.wParam == 0) {
            statuses_.push_back(static_cast<int>(m.lParam));
          }
          return sparkwheel::platform::LResult{0};
        });
  }
  ~StatusWindow() {
    if (window_ != 0) bus_.destroyWindow(window_);
  }
  sparkwheel::platform::WindowHandle handle() const { return window_; }

  // Dispatches until n statuses have come (or a generous guard passes).
  std::vector<int> waitFor(std::size_t n) {
    const auto guard = std::chrono::steady_clock::now() + seconds(10);
    while (statuses_.size() < n && std::chrono::steady_clock::now() < guard) {
      bus_.dispatchPending(milliseconds(20));
    }
    return statuses_;
  }

 private:
  sparkwheel::platform::posix::WindowBus bus_;
  std::uint32_t message_ = 0;
  sparkwheel::platform::WindowHandle window_ = 0;
  std::vector<int> statuses_;
};

TEST_F(KeyerConnections, StatusChangesAreReportedToTheCallbackWindow) {
  ASSERT_NO_FATAL_FAILURE(startKeyers({{"--status", "3"}}));
  StatusWindow host;
  ASSERT_NE(host.handle(), 0u);
  const int id = openAndExpectCancel(0);
  ASSERT_EQ(id, 0);
  ASSERT_EQ(lib_->setCallbackWindow(id, static_cast<std::int32_t>(host.handle())), 0);

  // The next report after the window is set carries status 3, new to the window.
  EXPECT_EQ(lib_->writeData(id, 0, 255), 0);
  EXPECT_EQ(host.waitFor(1), std::vector<int>{3});
  EXPECT_EQ(lib_->isTxBusy(id), 3);

  keyer(0).command("status 15");
  EXPECT_EQ(host.waitFor(2), (std::vector<int>{3, 15}));
  EXPECT_EQ(lib_->isTxBusy(id), 15);

  // Reports without a change tell the window nothing, but the report after a code does.
  EXPECT_EQ(lib_->writeData(id, 0, 255), 0);
  EXPECT_EQ(lib_->putCode(id, 0x60), 0);
  EXPECT_EQ(lib_->writeData(id, 0, 255), 0);
  keyer(0).command("status 0");
  EXPECT_EQ(host.waitFor(4), (std::vector<int>{3, 15, 15, 0}));
}

// The report after a code is passed on even without a change, unless nothing at all, neither
// the report nor the status nor what the window was last told, moved since the one before.
TEST_F(KeyerConnections, AReportAfterACodeIsPassedOnUnlessNothingMoved) {
  ScriptedKeyer scripted(dir_.file("scripted.sock"));
  ASSERT_TRUE(scripted.listening());
  ::setenv("KYROLINK_SIMULATOR", scripted.socketPath().c_str(), 1);
  StatusWindow host;
  ASSERT_NE(host.handle(), 0u);
  ASSERT_EQ(lib_->open(0), 0);
  EXPECT_EQ(scripted.nextReport(), kCancelReport);
  ASSERT_EQ(lib_->setCallbackWindow(0, static_cast<std::int32_t>(host.handle())), 0);
  auto report = [](int status) {
    return std::array<std::uint8_t, 9>{
        0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(status << 4)};
  };

  scripted.sendInput(report(3));
  EXPECT_EQ(host.waitFor(1), std::vector<int>{3});
  // The same bytes again: the window was told something since, so the code is reported.
  EXPECT_EQ(lib_->putCode(0, 0x60), 0);
  scripted.sendInput(report(3));
  EXPECT_EQ(host.waitFor(2), (std::vector<int>{3, 3}));
  // And once more: now nothing moved, the report is passed over and the code waits for the
  // next one that differs.
  EXPECT_EQ(lib_->putCode(0, 0x40), 0);
  scripted.sendInput(report(3));
  scripted.sendInput(report(5));
  EXPECT_EQ(host.waitFor(3), (std::vector<int>{3, 3, 5}));
  EXPECT_EQ(lib_->isTxBusy(0), 5);
}

}  // namespace
}  // namespace kyrolink::testing

// The Logger32 handshake and records through the real bus against logger32-sim running as
// its own process. The link timer is a fake: the test fires its ticks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "loglinks/support/console_fixture.h"
#include "loglinks/support/stand_in.h"

namespace sparkwheel::testing {
namespace {

using Lines = std::vector<std::string>;

std::string paneTail(const ConsoleFixture& f) {
  return f.receivePane.text().substr(4);
}

std::string hexOf(platform::WindowHandle window) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(window));
  return hex;
}

// The console's loop until cond holds (bounded by a guard against hangs).
template <typename Cond>
bool pumpUntil(ConsoleFixture& f, Cond cond) {
  // The deadline is looked at between pumps, so it ends a wait in which messages bring no progress
  // but cannot interrupt a pump that blocks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    f.pump();
  }
  return true;
}

// Runs the handshake from the first search tick to the record window.
void connect(ConsoleFixture& f, StandIn& sim, int acceptChannel) {
  // A failed ASSERT leaves this helper but not the test that called it, which then runs on without
  // a connection.
  f.logger32->startLogger32Search();
  ASSERT_EQ(f.timer.period(), Logger32Link::kSearchPeriodMs);
  f.logger32->onLinkTimer();
  // One pass for each channel that is refused first: none for channel 1, one for channel 2. The
  // rejection has to arrive before the tick, because it is what sets the retry period.
  for (int n = 1; n < acceptChannel; ++n) {
    ASSERT_TRUE(pumpUntil(f, [&] { return f.timer.period() == Logger32Link::kRetryPeriodMs; }));
    f.logger32->onLinkTimer();  // the retry tick
  }
  ASSERT_TRUE(pumpUntil(f, [&] { return f.logger32->recordWindow() != 0; }));
  // The console can know its record window before the other process has printed the handle, so the
  // line is waited for separately.
  ASSERT_TRUE(sim.waitForLine("record window " + hexOf(f.logger32->recordWindow())));
}

TEST(Logger32Link, HandshakeMovesToTheNextChannelAfterARejection) {
  ConsoleFixture f('L');
  StandIn sim("logger32-sim", {"--accept-channel", "2"}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  connect(f, sim, 2);
  EXPECT_EQ(paneTail(f),
            "Logger32 found\rConnected Logger32 1\rConnection rejected\r"
            "Attempting connection with Logger32 2\rConnection accepted\r");
  EXPECT_TRUE(f.logger32->logger32Connected());
  // Each channel has a message registered under its own name, so the link must have moved from
  // "Logger32 1" to the id of the second.
  EXPECT_EQ(f.logger32->channelMessage(), f.bus.registerMessage("Logger32 2"));
  EXPECT_EQ(f.timer.period(), 0);
  EXPECT_EQ(f.logger32->currentPeriod(), 0);
  // The record window line is still here although connect waited for it: waitForLine does not
  // remove what it finds.
  EXPECT_EQ(sim.takeLines(), (Lines{"request Logger32 1 rejected", "request Logger32 2 accepted",
                                    "record window " + hexOf(f.logger32->recordWindow())}));
}

TEST(Logger32Link, QsoSaveAndClearRecordsReachTheRecordWindow) {
  ConsoleFixture f('L');
  StandIn sim("logger32-sim", {}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  connect(f, sim, 1);
  sim.takeLines();

  f.hisCall.setText("JA1ABC");
  f.reportSent.setText("599");
  f.logger32->sendQsoToLog();
  // The last 0 lies outside the declared lengths. RST_SENT:3 covers 599, so 5990 is not the
  // report.
  EXPECT_EQ(sim.takeLines(), Lines{"record <CALL:6>JA1ABC<RST_SENT:3>5990"});
  EXPECT_TRUE(f.save.enabled());
  EXPECT_TRUE(f.logger32->qsoSent());

  f.logger32->saveQsoInLog();
  EXPECT_EQ(sim.takeLines(), Lines{"record <APP_LOGQSO:0>0"});
  EXPECT_EQ(f.hisCall.text(), "JA1ABC");  // Logger32 keeps the fields until Clear
  EXPECT_TRUE(f.logger32->qsoSent());

  f.hisName.setText("Jörg");
  f.logger32->sendQsoToLog();
  // One letter outside ASCII in the name holds back the whole record, including the call and
  // report that went through before.
  EXPECT_EQ(f.boxTexts(), Lines{"Logger32 accept only alphabet numbers symbols"});
  EXPECT_EQ(sim.takeLines(), Lines{});

  f.logger32->clearQso();
  // Zero lengths blank the fields in Logger32. The sent report is among them, yet the console's
  // own report box keeps its 599.
  EXPECT_EQ(sim.takeLines(), Lines{"record <CALL:0><RST_RCVD:0><RST_SENT:0><NAME:0><QTH:0>0"});
  EXPECT_EQ(f.hisCall.text(), "");
  EXPECT_EQ(f.hisName.text(), "");
  EXPECT_EQ(f.reportSent.text(), "599");
  EXPECT_FALSE(f.save.enabled());

  f.hisCall.setText(std::string(1100, 'A'));
  f.logger32->sendQsoToLog();
  EXPECT_EQ(f.boxTexts().back(), "Logger32 record too long");
  EXPECT_EQ(sim.takeLines(), Lines{});
}

TEST(Logger32Link, WithoutLogger32EachTickAndEachQsoSayNotFound) {
  ConsoleFixture f('L');
  f.logger32->startLogger32Search();
  f.logger32->onLinkTimer();
  f.logger32->onLinkTimer();
  EXPECT_EQ(f.timer.period(), Logger32Link::kSearchPeriodMs);  // keeps searching
  f.hisCall.setText("JA1ABC");
  f.logger32->sendQsoToLog();
  EXPECT_EQ(paneTail(f), "Logger32 not found\rLogger32 not found\rLogger32 not found\r");
  // Save is enabled although nothing was sent. The HamLog link leaves it disabled in the same
  // situation.
  EXPECT_TRUE(f.save.enabled());
  f.logger32->saveQsoInLog();
  f.logger32->clearQso();  // not connected: the fields are only emptied
  EXPECT_EQ(f.hisCall.text(), "");
  // Still three lines, two from the ticks and one from the hand-off: save and clear add none while
  // the link is down.
  EXPECT_EQ(paneTail(f), "Logger32 not found\rLogger32 not found\rLogger32 not found\r");
  EXPECT_TRUE(f.boxTexts().empty());

  // A search line while the operator has selected received text leaves the selection alone.
  f.receivePane.insert("CQ DE JA1ABC");
  // Taken before the tick, so it marks both the end of the selected call, whose six characters
  // start at end - 6, and the place where the new line must begin.
  const int end = f.receivePane.length();
  f.receivePane.setSelection(end - 6, end);
  f.logger32->onLinkTimer();
  EXPECT_EQ(f.receivePane.textRange(end - 6, end), "JA1ABC");
  EXPECT_EQ(f.receivePane.selection(), std::make_pair(end - 6, end));
  EXPECT_EQ(f.receivePane.text().substr(static_cast<std::size_t>(end)), "Logger32 not found\r");
}

TEST(Logger32Link, AfterEveryChannelIsRejectedTheLinkStaysDown) {
  ConsoleFixture f('L');
  StandIn sim("logger32-sim", {"--accept-channel", "6"}, f.dir.path);
  ASSERT_TRUE(sim.ready());
  f.logger32->startLogger32Search();
  f.logger32->onLinkTimer();
  // The first four ticks each request the next channel. The fifth has none left: it reports the
  // failure and leaves the timer stopped.
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(pumpUntil(f, [&] { return f.timer.period() == Logger32Link::kRetryPeriodMs; }))
        << n;
    f.logger32->onLinkTimer();
  }
  EXPECT_EQ(paneTail(f),
            "Logger32 found\rConnected Logger32 1\r"
            "Connection rejected\rAttempting connection with Logger32 2\r"
            "Connection rejected\rAttempting connection with Logger32 3\r"
            "Connection rejected\rAttempting connection with Logger32 4\r"
            "Connection rejected\rAttempting connection with Logger32 5\r"
            "Connection rejected\rUnable to connect to Logger32\r");
  EXPECT_FALSE(f.logger32->logger32Connected());
  EXPECT_EQ(f.timer.period(), 0);
  EXPECT_EQ(sim.takeLines(), (Lines{"request Logger32 1 rejected", "request Logger32 2 rejected",
                                    "request Logger32 3 rejected", "request Logger32 4 rejected",
                                    "request Logger32 5 rejected"}));

  // Started again (the option dialog), the link searches from the beginning.
  f.logger32->startLogger32Search();
  EXPECT_EQ(f.timer.period(), Logger32Link::kSearchPeriodMs);
  f.logger32->onLinkTimer();
  // takeLines above removed the earlier requests, so this match has to come from the new search.
  // The console is pumped during the wait to keep its side of the handshake moving.
  EXPECT_TRUE(sim.waitForLine("request Logger32 1 rejected", [&] { f.pump(); }));
}

TEST(Logger32Link, HousekeepingFindsTheWindowAndSearchesAgainWhenItIsGone) {
  ConsoleFixture f('L');
  {
    StandIn sim("logger32-sim", {}, f.dir.path);
    ASSERT_TRUE(sim.ready());
    connect(f, sim, 1);
    bool found = false;
    // Housekeeping runs on the keying thread, so the window search is called from a thread other
    // than the console's. The join comes before found is read.
    std::thread keying([&] { found = f.logger32->findLogger32Window(); });
    keying.join();
    EXPECT_TRUE(found);
    EXPECT_NE(f.logger32->loggerWindow(), 0u);
  }
  bool found = true;
  std::thread keying([&] {
    found = f.logger32->findLogger32Window();
    if (!found) f.logger32->restartSearchFromHousekeeping();
  });
  keying.join();
  EXPECT_FALSE(found);
  EXPECT_EQ(f.timer.period(), Logger32Link::kSearchPeriodMs);
  EXPECT_EQ(f.logger32->currentPeriod(), Logger32Link::kSearchPeriodMs);
  // Logger32 back: the next search tick connects again.
  StandIn again("logger32-sim", {}, f.dir.path);
  ASSERT_TRUE(again.ready());
  f.logger32->onLinkTimer();
  EXPECT_TRUE(again.waitForLine("request Logger32 1 accepted", [&] { f.pump(); }));
}

TEST(Logger32Link, OtherMessagesAndOtherChannelWordsGoToDefaultProcessing) {
  ConsoleFixture f('L');
  platform::WindowMessage other;
  other.message = 0xC001;
  // No search has started, so no channel message is registered and this number cannot match one.
  EXPECT_FALSE(f.logger32->handleMessage(other));  // no channel yet
  EXPECT_FALSE(f.logger32->onChannelMessage(7, 1));
}

TEST(StandIns, ExitCleanlyOnSigintAndSigtermAndRemoveTheirSockets) {
  const struct {
    const char* tool;
    int signal;
  } cases[] = {{"hamlog-sim", SIGINT}, {"hamlog-sim", SIGTERM}, {"logger32-sim", SIGTERM}};
  for (const auto& c : cases) {
    BusDir dir;
    StandIn sim(c.tool, {}, dir.path);
    ASSERT_TRUE(sim.ready()) << c.tool;
    const int status = sim.stop(c.signal);
    // The status is in the form wait gives. A process killed by the signal fails WIFEXITED, so the
    // check tells a handled stop from a plain kill.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.tool << " " << status;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << c.tool;
  }
}

// A stop signal must reach the thread that looks at the stop flag: one taken by the bus's own
// thread while it waits for its sockets (as ThreadSanitizer's deferred delivery showed) left a
// stand-in running for good. Every other thread blocks both.
TEST(StandIns, OnlyTheirMainThreadTakesTheStopSignals) {
  // Signal n is bit n - 1 of a mask. With SIGINT as 2 and SIGTERM as 15 this gives bits 1 and 14,
  // or 0x4002.
  const std::uint64_t stopSignals = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
  for (const char* tool : {"hamlog-sim", "logger32-sim"}) {
    BusDir dir;
    StandIn sim(tool, {}, dir.path);
    ASSERT_TRUE(sim.ready()) << tool;
    const auto masks = sim.blockedSignalsOfOtherThreads();
    // With no other threads listed the loop below would pass without checking anything.
    ASSERT_FALSE(masks.empty()) << tool;
    for (const std::uint64_t mask : masks) EXPECT_EQ(mask & stopSignals, stopSignals) << tool;
  }
}

}  // namespace
}  // namespace sparkwheel::testing

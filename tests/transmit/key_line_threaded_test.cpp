#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "key_line_fixture.h"

namespace sparkwheel {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using testing::FakeKyrolink;

// The keying timer keys without pause while the operator switches ports and key lines. Every
// port must be left with key and PTT dropped as the very last thing before it closes: no key
// edge of the timer may slip in between.
TEST(KeyLineThreaded, SwitchingPortsWhileKeyingNeverLeavesAClosedPortKeyed) {
  testing::KeyLineFixture f;
  f.libraries.add("kyrolink", FakeKyrolink::exports());
  f.keyLine.chooseKeyPort("COM1");

  std::atomic<bool> stop{false};
  std::atomic<int> steps{0};
  std::thread timer([&] {
    while (!stop.load()) {
      f.keyLine.pttAssert();
      f.keyLine.keyDown();
      f.keyLine.keyUp();
      f.keyLine.pttRelease();
      steps.fetch_add(1);
    }
  });

  // The operator's choices, in turn: a port or a key line.
  const std::pair<bool, const char*> choices[] = {{true, "COM2"}, {true, "KYROL"}, {false, "DTR"},
                                                  {true, "COM9"}, {false, "RTS"},  {true, "COM1"}};
  for (int round = 0; round < 200; ++round) {
    for (const auto& [port, name] : choices) {
      if (port) {
        f.keyLine.chooseKeyPort(name);
        (void)f.keyLine.portChecked(name);
      } else {
        f.keyLine.chooseKeyLine(name);
        (void)f.keyLine.keyLineChecked(name);
      }
      (void)f.keyLine.currentPort();
    }
  }
  // Keep switching until the timer has keyed a good number of steps, so the two threads
  // really overlapped (bounded: the timer thread runs freely).
  while (steps.load() < 1000) f.keyLine.chooseKeyPort("COM2");
  f.keyLine.close();
  stop.store(true);
  timer.join();

  // Serial ports: the last two line operations before each close are RTS and DTR cleared.
  const auto events = f.ports.events();
  int closes = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != SerialEvent::Kind::Close) continue;
    ++closes;
    ASSERT_GE(i, 2u);
    std::vector<const SerialEvent*> before;
    for (std::size_t j = i; j-- > 0 && before.size() < 2;)
      if (events[j].port == events[i].port && events[j].kind == SerialEvent::Kind::Line)
        before.push_back(&events[j]);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1]->line, SerialLine::Rts);
    EXPECT_FALSE(before[1]->on);
    EXPECT_EQ(before[0]->line, SerialLine::Dtr);
    EXPECT_FALSE(before[0]->on);
  }
  EXPECT_GT(closes, 400);

  // The USB keyer: key up right before every close, and nothing between a close and the
  // next open.
  const auto calls = FakeKyrolink::recorded();
  bool open = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].what == "open") {
      EXPECT_FALSE(open);
      open = true;
    } else if (calls[i].what == "close") {
      ASSERT_GE(i, 1u);
      EXPECT_EQ(calls[i - 1], (FakeKyrolink::Call{"write", 3, 0, 0xFF}));
      open = false;
    } else {
      EXPECT_TRUE(open) << "write to a closed keyer at call " << i;
    }
  }
  EXPECT_FALSE(open);
  EXPECT_FALSE(f.keyLine.serialOpen());
  EXPECT_FALSE(f.keyLine.usbOpen());
}

}  // namespace
}  // namespace sparkwheel

// Closing the console when little or nothing was started: the window placement by its rule,
// the QSO copy only when asked for, and a copy that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/support/console_rig.h"
#include "console/window_placement.h"
#include "settings/settings_slots.h"

namespace sparkwheel {
namespace {

using testing::ConsoleRig;
using Write = platform::memory::MemoryProfile::Write;

// Both edges must lie below 0: a top of 0 or -30 is refused even with the bottom well on the
// screen, and a top of 1 is enough. The left edge does not count, as the row with -8 shows.
TEST(ConsoleShutDown, RecordsThePlacementOnlyWhenTopAndBottomAreBelowTheScreensTop) {
  struct Case {
    const char* name;
    WindowRect window;
    bool recorded;
  };
  for (const Case& c : {Case{"Placed", {10, 10, 917, 409}, true},
                        Case{"MaximisedAtTheTop", {0, 0, 1920, 1040}, false},
                        Case{"AboveTheScreen", {200, -30, 1107, 369}, false},
                        Case{"EntirelyAbove", {200, -500, 1107, -101}, false},
                        Case{"OneBelowTheTop", {-8, 1, 899, 400}, true}}) {
    SCOPED_TRACE(c.name);
    ConsoleRig rig;
    // The earlier values differ from the defaults, so a placement that was left alone cannot be
    // mistaken for one that was never stored.
    rig.profile.set(kPlacementSection, kPlacementLeft, 1);
    rig.profile.set(kPlacementSection, kPlacementTop, 2);
    rig.profile.set(kPlacementSection, kPlacementWidth, 3);
    rig.profile.set(kPlacementSection, kPlacementHeight, 4);
    rig.form.setWindowRect(c.window);
    rig.start();
    rig.view->OnDestroy();
    const WindowPlacement stored = readWindowPlacement(rig.profile);
    if (c.recorded) {
      // Width and height are stored in place of the right and bottom edges: 917 - 10 is 907 and
      // 409 - 10 is 399.
      EXPECT_EQ(stored,
                (WindowPlacement{c.window.left, c.window.top, c.window.right - c.window.left,
                                 c.window.bottom - c.window.top}));
    } else {
      EXPECT_TRUE(rig.profile.writes().empty());
      EXPECT_EQ(stored, (WindowPlacement{1, 2, 3, 4}));  // the previous values stay
    }
  }
}

TEST(ConsoleShutDown, WithNothingStartedOnlyThePlacementAndTheTimerChange) {
  ConsoleRig rig;
  rig.start();
  // The start-up itself empties the clipboard, so the count is taken after it.
  const int clipboardWrites = rig.clipboard.writes();
  ASSERT_EQ(rig.timer.armedCount(), 1);
  rig.view->OnDestroy();
  // The keys named right and bottom hold the width and the height.
  EXPECT_EQ(rig.profile.writes(), (std::vector<Write>{{"Sparkwheel_Section", "left", 10},
                                                      {"Sparkwheel_Section", "top", 10},
                                                      {"Sparkwheel_Section", "right", 907},
                                                      {"Sparkwheel_Section", "bottom", 399}}));
  EXPECT_EQ(rig.timer.armedCount(), 0);
  EXPECT_TRUE(rig.shell.opened().empty());
  EXPECT_EQ(rig.clipboard.writes(), clipboardWrites);
  EXPECT_TRUE(rig.messages().empty());
  EXPECT_TRUE(rig.ports.events().empty());
  EXPECT_EQ(rig.audio.devicesCreated(), 0);
}

TEST(ConsoleShutDown, AQsoCopyThatCannotBeWrittenIsToldAndTheCloseGoesOn) {
  ConsoleRig rig;
  // The copy is written beside the settings file, so that file gets a folder of its own, which can
  // be removed once it has been read.
  const std::string folder = rig.folder.file("op");
  std::filesystem::create_directory(folder);
  rig.start(rig.writeSettings(
      "op/station.spwl", {{slot::KeyPort, "COM3"}, {slot::OptionFlags, "NMNNP1123NN5001218HNNA"}}));
  ASSERT_TRUE(rig.view->station().qsoCopy());
  std::filesystem::remove_all(folder);

  rig.view->OnDestroy();
  ASSERT_EQ(rig.messages().size(), 1u);
  // Only the start of the message is compared, up to the fixed part of the file name.
  EXPECT_EQ(rig.messages()[0].rfind("Can't write the QSO copy " + folder + "/qsocopy", 0), 0u);
  EXPECT_TRUE(rig.shell.opened().empty());
  EXPECT_EQ(rig.view->qsoCopyPath(), "");
  // The steps after the failed copy still run: the port is closed and all four placement values
  // are written.
  EXPECT_FALSE(rig.ports.isOpen("COM3"));
  EXPECT_EQ(rig.profile.writes().size(), 4u);
}

TEST(ConsoleShutDown, TheNextRunFindsThePlacementOrItsDefaults) {
  platform::memory::MemoryProfile profile;
  // An empty profile gives the default position and size.
  EXPECT_EQ(readWindowPlacement(profile), (WindowPlacement{10, 10, 907, 399}));
  // The edges 30 to 937 and 40 to 439 come back as 907 wide and 399 high.
  EXPECT_TRUE(recordWindowPlacement(profile, {30, 40, 937, 439}));
  EXPECT_EQ(readWindowPlacement(profile), (WindowPlacement{30, 40, 907, 399}));
}

}  // namespace
}  // namespace sparkwheel

// Programs the console starts (the mixer) run directly, never through a shell, and a
// program that is not there is reported as not started.
#include "platform/posix/posix_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace sparkwheel::platform::posix {
namespace {

namespace fs = std::filesystem;

TEST(PosixShellTest, StartsProgramsWithTheirArgumentsTakenLiterally) {
  char name[] = "/tmp/sparkwheel-shell-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path dir = name;
  std::ofstream(dir / "from.txt") << "copied";
  // Through a shell this name would run a second command and make "pwned".
  const fs::path target = dir / "to; touch pwned";

  PosixShell shell;
  ASSERT_TRUE(shell.startProgram("cp", {(dir / "from.txt").string(), target.string()}));
  // The program runs on its own; wait for its result, bounded as a guard against a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(target) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  EXPECT_FALSE(shell.startProgram("sparkwheel-no-such-mixer", {"--tab=4"}));
  EXPECT_FALSE(shell.startProgram("", {}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace sparkwheel::platform::posix

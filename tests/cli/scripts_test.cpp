// scripts/run and scripts/test as an operator starts them: from any folder, with JOBS. The run
// uses this build (BUILD_DIR), so no packages are installed and nothing is built here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/program_run.h"

namespace sparkwheel::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts a shell script as a child process inside a fresh temporary folder, then judges
// it by exit status, stdout and stderr. The folder serves as the working directory, so relative
// paths resolve there and not in the source tree.
const std::string kSource = SPARKWHEEL_SOURCE_DIR;
const std::string kBuild = SPARKWHEEL_BINARY_DIR;

class ScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "sw-scripts-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload doesn't throw, so a failed cleanup can't fail the test.
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(ScriptsTest, RunDecodesARecordingNamedRelativeToWhereItWasStarted) {
  fs::create_directories(dir / "recordings");
  const ProgramRun sample =
      runProgram(kBuild + "/cli/sparkwheel-sample", {"recordings/contact.wav"}, {}, dir.string());
  ASSERT_EQ(sample.status, 0) << sample.err;
  const ProgramRun run = runProgram(kSource + "/scripts/run", {"recordings/contact.wav"},
                                    {"BUILD_DIR=" + kBuild}, dir.string());
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind with position 0 matches only at the start, so text may follow this prefix but not
  // precede it.
  EXPECT_EQ(run.out.rfind("CQ CQ DE JA1ABC JA1ABC K", 0), 0u) << run.out << run.err;
}

TEST_F(ScriptsTest, AJobCountThatIsNoCountIsRefusedBeforeAnyWork) {
  for (const char* script : {"/scripts/run", "/scripts/test"}) {
    // "4 " catches a check that reads the leading digit and ignores the rest.
    for (const char* jobs : {"0", "x", "-4", "4 "}) {
      SCOPED_TRACE(std::string(script) + " JOBS=" + jobs);
      const ProgramRun run =
          runProgram(kSource + script, {}, {std::string("JOBS=") + jobs}, dir.string());
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("JOBS must be a whole number"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

}  // namespace
}  // namespace sparkwheel::testing

// sparkwheel-ports driven as the operator runs it: the real executable, with its per-user
// table in a folder of the test's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/port_map.h"

namespace sparkwheel::platform::posix {
namespace {

namespace fs = std::filesystem;

// The executable may sit directly at cli/sparkwheel-ports or inside a folder of that name, so a
// directory there means looking one level deeper.
std::string toolPath() {
  const fs::path cli = fs::path(SPARKWHEEL_BINARY_DIR) / "cli" / "sparkwheel-ports";
  return fs::is_directory(cli) ? (cli / "sparkwheel-ports").string() : cli.string();
}

// Binary mode keeps CR LF line ends as they are, which the exact comparisons of the rewritten
// table need. A file that cannot be opened reads as empty.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at any run of white space, so the tests do not depend on how the listing pads its
// columns.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A status of -1 means the tool was not started or did not exit normally, so it cannot be mistaken
// for an exit code.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Gives each test a folder of its own, named by process id and test name and emptied of leftovers
// first. The table's path is worked out but the file is not created, so a test can start as a user
// without one.
struct PortsCliTest : ::testing::Test {
  PortsCliTest() {
    dir = fs::temp_directory_path() /
          ("sparkwheel-ports-cli-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    table = dir / "config" / "sparkwheel" / "ports.conf";
  }
  ~PortsCliTest() override { fs::remove_all(dir); }

  void writeTable(const std::string& text) {
    fs::create_directories(table.parent_path());
    std::ofstream(table, std::ios::binary) << text;
  }

  // Runs the tool with only the environment given (XDG_CONFIG_HOME at our folder unless
  // `env` says otherwise).
  ToolRun run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    // An empty list stands for the default environment, so a test that wants the variables unset
    // has to pass some other entry. HOME points nowhere to keep the tool away from the real user's
    // table.
    if (env.empty()) env = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "HOME=/nonexistent"};
    const std::string outPath = (dir / "stdout").string(), errPath = (dir / "stderr").string();
    // Output goes to files rather than pipes, so the tool cannot block on a full pipe while this
    // process waits for it to exit.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string binary = toolPath();
    // These arrays hold pointers into binary, args and env, so those strings must not change or
    // move before the spawn. Both arrays must end with a null pointer.
    std::vector<char*> argv{binary.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    ToolRun r;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << binary;
    if (rc != 0) return r;
    int status = 0;
    // A signal can interrupt the wait before the tool has ended, so only that error is retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
  }

  fs::path dir, table;
};

TEST_F(PortsCliTest, ListsEveryPortWithItsDeviceItsSourceAndWhetherItExists) {
  const fs::path present = dir / "adapter";
  std::ofstream(present) << "";
  writeTable("# station\nCOM3=" + present.string() +
             "  # keying cable\nCOM4=" + (dir / "unplugged").string() + "\nCOM9=relative\n");
  const ToolRun r = run({});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "table: " + table.string());
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line)) rows.push_back(words(line));
  // One row for each of COM1 to COM15, whether or not the table mentions it.
  ASSERT_EQ(rows.size(), 15u) << r.out;
  // COM9's entry is a relative path and is refused, so the port falls back to its default,
  // numbered one lower: /dev/ttyS8. Whether the default devices exist depends on the machine, so
  // the test looks for itself.
  const std::vector<std::vector<std::string>> expected = {
      {"COM3", present.string(), "table", "exists"},
      {"COM4", (dir / "unplugged").string(), "table", "missing"},
      {"COM9", "/dev/ttyS8", "default", fs::exists("/dev/ttyS8") ? "exists" : "missing"},
      {"COM15", "/dev/ttyS14", "default", fs::exists("/dev/ttyS14") ? "exists" : "missing"},
  };
  for (const auto& row : expected) {
    // Rows are in port order from COM1, so COM15 is at index 14.
    const int n = PortMap::comNumber(row[0]);
    EXPECT_EQ(rows[n - 1], row);
  }
  // The line the table cannot use is named, and the listing still goes out.
  EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
}

TEST_F(PortsCliTest, SetAndUnsetRewriteOnlyTheirPortAndKeepEverythingElse) {
  // A fresh user: the folder does not exist yet.
  ToolRun r = run({"set", "COM3", "/dev/ttyUSB0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "COM3 opens /dev/ttyUSB0\n");
  EXPECT_EQ(readFile(table), "COM3=/dev/ttyUSB0\n");

  // Mixes line ends, spacing, a comment, a second COM3 entry in lower case and an unfinished last
  // line, to show what a rewrite keeps.
  writeTable(
      "# my station\r\n"
      "COM3 = /dev/ttyUSB0   # keying cable\r\n"
      "\n"
      "COM4=/dev/ttyUSB1\n"
      "com3=/dev/ttyUSB7\n"
      "COM5=/dev/ttyACM0");  // no line end at the end of the file
  struct Step {
    std::vector<std::string> args;
    std::string out;
  } steps[] = {
      {{"set", "com3", "/dev/serial/by-id/usb-FTDI-if00"},
       "COM3 opens /dev/serial/by-id/usb-FTDI-if00\n"},
      {{"set", "COM12", "/dev/ttyACM1"}, "COM12 opens /dev/ttyACM1\n"},
      {{"unset", "COM4"}, "COM4 opens /dev/ttyS3 (default)\n"},
      {{"unset", "COM7"}, "COM7 opens /dev/ttyS6 (default)\n"},
  };
  // The steps build on one another: each run edits the table the previous one left.
  for (const auto& s : steps) {
    r = run(s.args);
    EXPECT_EQ(r.status, 0) << s.args[1] << ": " << r.err;
    EXPECT_EQ(r.out, s.out);
  }
  // The first COM3 line takes the new device and keeps its comment and CR LF, while the duplicate
  // is gone. COM5 gained a line end so that COM12 could follow on its own line. Unsetting COM7,
  // which had no entry, changed nothing.
  EXPECT_EQ(readFile(table),
            "# my station\r\n"
            "COM3=/dev/serial/by-id/usb-FTDI-if00   # keying cable\r\n"
            "\n"
            "COM5=/dev/ttyACM0\n"
            "COM12=/dev/ttyACM1\n");
  // What the key line will open is what the tool wrote.
  const PortMap map = PortMap::load(table.string());
  std::string error;
  EXPECT_EQ(map.devicePath("COM3", error), "/dev/serial/by-id/usb-FTDI-if00");
  EXPECT_EQ(map.devicePath("COM4", error), "/dev/ttyS3");
  EXPECT_EQ(map.devicePath("\\\\.\\COM12", error), "/dev/ttyACM1");
  EXPECT_TRUE(map.problems().empty());
  // Nothing but the table is left in its folder: the temporary file was renamed over it.
  std::vector<fs::path> files;
  // A leftover temporary file would show up here as a second entry.
  for (const auto& e : fs::directory_iterator(table.parent_path())) files.push_back(e.path());
  EXPECT_EQ(files, std::vector<fs::path>{table});

  // A table linked from elsewhere (a dotfiles folder) stays a link; its target changes.
  const fs::path kept = dir / "dotfiles" / "ports.conf";
  fs::create_directories(kept.parent_path());
  // Renaming a new file over the link itself would replace the link and leave the target with the
  // old text, so both the link and the target's content are checked.
  fs::rename(table, kept);
  fs::create_symlink(kept, table);
  r = run({"set", "COM5", "/dev/ttyACM2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(table));
  EXPECT_NE(readFile(kept).find("COM5=/dev/ttyACM2\n"), std::string::npos) << readFile(kept);
}

TEST_F(PortsCliTest, ErrorsGoToStandardErrorAndLeaveTheTableAlone) {
  const std::string before = "# keep me\nCOM3=/dev/ttyUSB0\n";
  writeTable(before);
  // A command line that makes no sense exits 2, a device that cannot be a port 1.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"set", "COM16", "/dev/ttyUSB1"}, 2},
      {{"set", "LPT1", "/dev/ttyUSB1"}, 2},
      {{"set", "COM3", "ttyUSB1"}, 1},
      {{"set", "COM3", "/dev/tty#1"}, 1},
      {{"set", "COM3", "/dev/ttyUSB1 "}, 1},
      {{"set", "COM3", "/dev"}, 1},
      {{"set", "COM3"}, 2},
      {{"unset", "COM0"}, 2},
      {{"unset"}, 2},
      {{"remove", "COM3"}, 2},
      {{"--list"}, 2},
  };
  for (const auto& [args, status] : cases) {
    const ToolRun r = run(args);
    const std::string what = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.status, status) << what;
    EXPECT_EQ(r.out, "") << what;
    // Searching backwards from position 0 can match only at the very start, so the message must
    // begin with the tool's name.
    EXPECT_EQ(r.err.rfind("sparkwheel-ports: ", 0), 0u) << what << ": " << r.err;
    EXPECT_EQ(readFile(table), before) << what;
  }

  // A table that is not a file, no place for a table at all, or a folder that cannot be made.
  fs::remove(table);
  // A folder now stands where the table should be. Both listing and unsetting must fail and name
  // that path, rather than treat the table as empty.
  fs::create_directories(table);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"unset", "COM3"}}) {
    const ToolRun t = run(args);
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find(table.string()), std::string::npos) << t.err;
  }
  // Passing PATH alone replaces the default environment, so neither XDG_CONFIG_HOME nor HOME is
  // set.
  ToolRun r = run({}, {"PATH=/usr/bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("XDG_CONFIG_HOME"), std::string::npos) << r.err;
  std::ofstream(dir / "blocked") << "a file where the config folder should be";
  // The config folder's path is a plain file here, so no folder for the table can be made beneath
  // it.
  r = run({"set", "COM3", "/dev/ttyUSB1"}, {"XDG_CONFIG_HOME=" + (dir / "blocked").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find((dir / "blocked").string()), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sparkwheel::platform::posix

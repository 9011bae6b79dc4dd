// sparkwheel-key --keyer through the real kyrolink library, loaded with dlopen, against the
// simulated USB keyer: each key edge must reach the keyer as its port command.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string program(const std::string& name) {
  return (fs::path(SPARKWHEEL_BINARY_DIR) / "cli" / name).string();
}

TEST(SparkwheelKeyKeyer, KeysEachEdgeAsTheKeyersPortCommand) {
  const fs::path sim = fs::path(SPARKWHEEL_BINARY_DIR) / "tools" / "keyer-sim";
  const std::string key = program("sparkwheel-key");
  // The program finds the library beside itself, with no search path set.
  const fs::path libDir = fs::path(key).parent_path();
  ASSERT_TRUE(fs::is_regular_file(sim)) << sim << " is not built";
  ASSERT_TRUE(fs::is_regular_file(libDir / "libkyrolink.so")) << "kyrolink is not built";
  ASSERT_TRUE(fs::is_regular_file(key)) << key << " is not built";

  const fs::path dir =
      fs::temp_directory_path() / ("sparkwheel_key_keyer_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path socket = dir / "keyer.sock";
  const fs::path reports = dir / "reports.txt";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, reports.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string simPath = sim.string(), socketPath = socket.string();
  std::vector<char*> argv{const_cast<char*>(simPath.c_str()), const_cast<char*>("--socket"),
                          const_cast<char*>(socketPath.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, simPath.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The simulator is ready once its socket exists (guarded, not timed).
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(socket));

  const std::string command = "KYROLINK_SIMULATOR='" + socketPath + "' LD_LIBRARY_PATH= '" + key +
                              "' --keyer --trace --speed 31 EI 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[1024];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  kill(pid, SIGTERM);
  int simStatus = 0;
  waitpid(pid, &simStatus, 0);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // Port commands (byte 2: 0xFE key down, 0xFF key up), repeats of the same one collapsed.
  std::ifstream in(reports);
  std::string line, commands;
  while (std::getline(in, line)) {
    if (!line.starts_with("00 01 ")) continue;
    const std::string value = line.substr(6, 2);
    const char c = value == "fe" ? 'D' : value == "ff" ? 'U' : '?';
    if (commands.empty() || commands.back() != c) commands += c;
  }
  fs::remove_all(dir);
  // E: one mark, I: two marks.
  EXPECT_EQ(commands, "DUDUDU") << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 6) << output;
}

}  // namespace

// The HamLog stand-in on a private bus, run as its own process: what a peer may send it must
// not bring it down.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/window_bus.h"

namespace sparkwheel::platform::posix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct BusDir {
  BusDir() {
    std::string pattern = fs::temp_directory_path() / "swbush-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BusDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

// hamlog-sim with its standard output read line by line.
class HamLogSim {
 public:
  explicit HamLogSim(const std::string& busDir) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = std::string(SPARKWHEEL_BINARY_DIR) + "/tools/hamlog-sim";
    std::vector<std::string> args = {program, "--bus-dir", busDir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~HamLogSim() {
    stop();
    if (out_ >= 0) ::close(out_);
  }
  // The next line, or "" when none comes within the guard time.
  std::string nextLine(std::chrono::milliseconds guard = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return {};
      char chunk[512];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Its exit status after SIGTERM (bounded), -1 when it was not running.
  int stop() {
    if (pid_ < 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = -1;
    for (int i = 0; i < 2000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (i == 1999) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

WindowMessage command(std::uint64_t number, WindowHandle replyTo, std::string_view bytes = {}) {
  WindowMessage m;
  m.message = kWmCopyData;
  m.wParam = replyTo;
  m.copyData = CopyData{number, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  return m;
}

// A read request whose reply window is hamlog-sim's own: it must not answer itself (each
// answer would be another read request), and it keeps serving the console afterwards.
TEST(HamLogSimOnTheBus, AReadRequestNamingItsOwnWindowIsNotAnsweredToItself) {
  BusDir dir;
  HamLogSim sim(dir.path);
  const std::string ready = sim.nextLine();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  const auto hamlog = static_cast<WindowHandle>(std::stoul(ready.substr(6), nullptr, 16));

  WindowBus me(dir.path);
  std::vector<std::string> replies;
  const WindowHandle console =
      me.createWindow("Console", "Sparkwheel", [&](WindowHandle, const WindowMessage& m) {
        if (m.copyData) replies.emplace_back(m.copyData->bytes.begin(), m.copyData->bytes.end());
        return LResult{0};
      });
  ASSERT_NE(console, 0u);

  EXPECT_EQ(me.sendTimeout(hamlog, command(101, hamlog), 10s), LResult{1});
  EXPECT_EQ(me.sendTimeout(hamlog, command(1, console, "JA1ABC"), 10s), LResult{1});
  EXPECT_EQ(me.sendTimeout(hamlog, command(101, console), 10s), LResult{1});
  EXPECT_EQ(replies, std::vector<std::string>{std::string("JA1ABC\0", 7)});

  std::vector<std::string> lines;
  for (std::string line; (line = sim.nextLine()) != "1 JA1ABC";) {
    ASSERT_FALSE(line.empty()) << "hamlog-sim stopped printing";
    lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"101"});  // taken once, never sent back to itself
  const int status = sim.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace sparkwheel::platform::posix

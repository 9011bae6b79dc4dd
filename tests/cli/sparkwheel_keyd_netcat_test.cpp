// sparkwheel-keyd driven by netcat from a shell, as an operator tries a cwdaemon by hand:
// a text ending in "^" is keyed and comes back, ESC 5 ends the daemon with the key up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The child is handed its own environment, copied from this one with one variable added, so the
// test process's environment stays as it was.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that is missing or still empty reads as an empty string, so callers can poll with it.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell command's standard output.
std::string shell(const std::string& command) {
  // A pipe that cannot be opened gives an empty string too, and the exit status from pclose is
  // dropped, so callers judge a command by its output alone.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(KeydNetcat, KeysWhatNetcatSendsAndAnswersIt) {
  ASSERT_EQ(shell("command -v nc >/dev/null && echo yes"), "yes\n")
      << "nc is missing: scripts/deps installs netcat-openbsd";
  const fs::path cli = fs::path(SPARKWHEEL_BINARY_DIR) / "cli";
  const std::string keyd = (cli / "sparkwheel-keyd").string();
  ASSERT_TRUE(fs::is_regular_file(keyd));
  const fs::path dir =
      fs::temp_directory_path() / ("sparkwheel_keyd_netcat_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.txt", log = dir / "lines.txt";

  const std::string env = "SPARKWHEEL_KEY_LINE_LOG=" + log.string();
  std::vector<std::string> args{keyd, "-n", "-p", "0", "-d", "COM1"};
  // The pointers lead into args and env, so both must stay alive and unchanged until posix_spawn
  // has returned. Both arrays end in a null pointer, as exec requires.
  std::vector<char*> argv, envp{const_cast<char*>(env.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, keyd.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The port, once the daemon says it listens (bounded).
  std::string port;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (port.empty() && std::chrono::steady_clock::now() < guard) {
    const std::string text = readFile(out);
    // The final newline is awaited so that a half-written number is never taken. The six skipped
    // characters are " port " itself: in "x port 6789\n" the match is at 1 and the newline at 11,
    // so 11 - 1 - 6 = 4 characters, "6789", are kept.
    if (const auto at = text.find(" port "); at != std::string::npos && text.ends_with("\n"))
      port = text.substr(at + 6, text.find('\n') - at - 6);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(port.empty()) << readFile(out);

  // netcat waits five idle seconds for the reply, far more than the E takes.
  EXPECT_EQ(shell("printf 'E^' | nc -u -w 5 127.0.0.1 " + port), "E\r\n");
  // printf reads at most three octal digits, so \0335 is the ESC byte followed by the character 5.
  shell("printf '\\0335' | nc -u -w 1 127.0.0.1 " + port);
  int status = 0;
  bool ended = false;
  // 3000 rounds of 10 ms bound the wait at about 30 seconds. WNOHANG makes waitpid return 0 while
  // the daemon runs, and the loop stops once it is reaped because its status can be collected only
  // once.
  for (int i = 0; i < 3000 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A daemon that did not exit is killed and reaped so that it does not outlive the test; ended
  // stays false, so the expectation below still fails.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string lines = readFile(log);
  // E is a single dot, hence one on and off pair with nothing between. The log must also finish
  // with the key up before the close.
  EXPECT_NE(lines.find("DTR on\nDTR off\n"), std::string::npos) << lines;
  EXPECT_TRUE(lines.ends_with("DTR off\nclose\n")) << lines;
  fs::remove_all(dir);
}

}  // namespace

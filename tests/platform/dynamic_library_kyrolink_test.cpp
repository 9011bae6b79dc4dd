// The key line through the real keyer library, loaded with dlopen, against the simulated
// keyer: what a radio on a USB keyer would get.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/posix/posix_dynamic_library.h"
#include "settings/settings_store.h"
#include "transmit/key_line.h"

extern char** environ;

namespace sparkwheel {
namespace {

// tools/keyer-sim as a child: it prints every output report it takes as a line of hex bytes.
class KeyerSim {
 public:
  // Starts the simulator with a pipe for each output stream: reports come on standard output, the
  // start-up message on standard error. It returns only after the first error line has come or
  // failed to come, so a test that sees listening() true can connect at once. Any failure on the
  // way leaves listening() false.
  explicit KeyerSim(const std::string& socketPath) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::string binary = std::string(SPARKWHEEL_BINARY_DIR) + "/tools/keyer-sim";
    std::string option = "--socket", path = socketPath;
    char* argv[] = {binary.data(), option.data(), path.data(), nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its copies of the write ends by now, so a read reports the end of
    // output when the child exits instead of waiting on.
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
      // A failed spawn gives no usable id, and the destructor must not signal one.
      pid_ = -1;
      return;
    }
    std::string errText;
    const auto line = readLine(err_, errText);
    listening_ = line && line->find("listening on") != std::string::npos;
  }
  ~KeyerSim() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // A signal can interrupt the wait. Trying again makes sure the child is reaped.
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  bool listening() const { return listening_; }
  // The next report line; nullopt when none comes (the time-out only guards against a hang).
  std::optional<std::string> nextReport() { return readLine(out_, outText_); }

 private:
  // Returns one line without its newline. Bytes read beyond it stay in the caller's buffer, and
  // the buffer is searched before polling, so two reports that arrive in one read are both
  // delivered, the second without a wait.
  static std::optional<std::string> readLine(int fd, std::string& buffer) {
    // One deadline covers the whole line, so output that trickles in without a newline cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (const auto end = buffer.find('\n'); end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string outText_;
  bool listening_ = false;
};

// Keeps the last text stored, whatever the slot number, which is enough to see what the key line
// saved.
class NullSettings final : public SettingsStore {
 public:
  void StoreSetting(int, std::string_view text) override { last = std::string(text); }
  std::string slotText(int) const override { return last; }
  std::string last;
};

// The process id in the directory name keeps test programs running at the same time apart. The
// simulator variable is removed afterwards, so a later test does not inherit a socket path that is
// gone.
struct KyrolinkKeyLine : ::testing::Test {
  KyrolinkKeyLine() {
    dir = std::filesystem::temp_directory_path() /
          ("sparkwheel-kyrolink-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~KyrolinkKeyLine() override {
    ::unsetenv("KYROLINK_SIMULATOR");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  platform::memory::FixedClock clock;
  platform::memory::MemorySerialPorts ports{clock};
  platform::posix::PosixDynamicLibraryLoader libraries{KYROLINK_LIBRARY_DIR};
  platform::memory::MemoryMessageBox messages;
  NullSettings settings;
  // Starts with a port name, so that a change to "KYROLINK" or to an empty label can be seen.
  platform::memory::MemoryLabel portLabel{"COM1 RTS"};
};

// Follows the key from KeyLine through the loaded library to the simulator's output. The four
// expected reports stand for down, up, down and the key-up that close() sends because the key was
// still down.
TEST_F(KyrolinkKeyLine, KeyDownAndUpReachTheKeyerAsPortReportsAndCloseKeysUpFirst) {
  KeyerSim sim((dir / "keyer.sock").string());
  ASSERT_TRUE(sim.listening());
  ::setenv("KYROLINK_SIMULATOR", (dir / "keyer.sock").c_str(), 1);
  {
    KeyLine keyLine(ports, libraries, messages, settings, portLabel);
    ASSERT_TRUE(keyLine.chooseKeyPort(kKyrolPort));
    ASSERT_TRUE(keyLine.usbOpen()) << keyLine.lastOpenError();
    EXPECT_EQ(portLabel.text(), "KYROLINK");
    EXPECT_EQ(settings.last, "KYROL");
    EXPECT_TRUE(messages.shown().empty());
    keyLine.keyDown();
    keyLine.keyUp();
    keyLine.keyDown();
    keyLine.close();
    EXPECT_FALSE(keyLine.usbOpen());
  }
  // Whatever the library sends while opening and closing, the port reports come in order.
  const std::vector<std::string> wanted = {"00 01 fe 00 00 00 00 00", "00 01 ff 00 00 00 00 00",
                                           "00 01 fe 00 00 00 00 00", "00 01 ff 00 00 00 00 00"};
  // Counts the expected reports met so far. Others are skipped, but the order is held: the second
  // "fe" line counts only after the first "ff" line has been seen.
  std::size_t found = 0;
  while (found < wanted.size()) {
    const auto report = sim.nextReport();
    // Reached without a value when the output ends or no report comes in time, and the message
    // tells how far the sequence got.
    ASSERT_TRUE(report.has_value()) << "the keyer got " << found << " of the port reports";
    if (*report == wanted[found]) ++found;
  }
}

// The socket path has no listener, so opening fails. The user gets exactly one message, and the
// port name and label end up empty instead of going back to the earlier port.
TEST_F(KyrolinkKeyLine, NoKeyerAttachedShowsTheMessageAndSelectsNoPort) {
  ::setenv("KYROLINK_SIMULATOR", (dir / "nobody-listens.sock").c_str(), 1);
  KeyLine keyLine(ports, libraries, messages, settings, portLabel);
  keyLine.chooseKeyPort(kKyrolPort);
  EXPECT_FALSE(keyLine.usbOpen());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, KeyLine::kKyrolinkNotFound);
  EXPECT_EQ(portLabel.text(), "");
  EXPECT_EQ(keyLine.currentPort(), "");
}

}  // namespace
}  // namespace sparkwheel

// The command-line conventions every program keeps, checked on the real executables: --help on
// standard output with status 0, --version, a usage error as status 2 with a line that names
// what was wrong; no output file gets a folder made for it; keyer-sim keeps off a socket that
// another keyer listens on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/program_run.h"
#include "common/plain_messages.h"

namespace sparkwheel::testing {
namespace {

namespace fs = std::filesystem;

struct Program {
  std::string name, path;
};

// SPARKWHEEL_PROGRAMS is "name=path,name=path,...": every program the build installs.
std::vector<Program> programs() {
  std::vector<Program> out;
  std::stringstream list(SPARKWHEEL_PROGRAMS);
  for (std::string entry; std::getline(list, entry, ',');) {
    const auto eq = entry.find('=');
    out.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
  }
  return out;
}

std::string programPath(const std::string& name) {
  for (const Program& p : programs())
    if (p.name == name) return p.path;
  ADD_FAILURE() << name << " is not among the programs";
  return {};
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sw-conventions-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path path;
};

TEST(ProgramConventions, HelpVersionAndABadOptionAreAlikeInEveryProgram) {
  const std::vector<Program> all = programs();
  ASSERT_GE(all.size(), 7u);
  for (const Program& p : all) {
    SCOPED_TRACE(p.name);
    const ProgramRun help = runProgram(p.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: " + p.name, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const ProgramRun version = runProgram(p.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, p.name + " (Sparkwheel) " SPARKWHEEL_VERSION "\n");
    EXPECT_EQ(version.err, "");

    // Help wins wherever it stands, before any other work is done.
    const ProgramRun late = runProgram(p.path, {"--no-such-option", "--help"});
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(late.out, help.out);

    const ProgramRun bad = runProgram(p.path, {"--no-such-option"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    const std::string firstLine = bad.err.substr(0, bad.err.find('\n'));
    EXPECT_EQ(firstLine.rfind(p.name + ": ", 0), 0u) << bad.err;
    EXPECT_NE(firstLine.find("--no-such-option"), std::string::npos) << bad.err;
    EXPECT_NE(firstLine.find("unknown"), std::string::npos) << bad.err;
  }
}

TEST(ProgramConventions, NoProgramMakesTheFolderOfAnOutputFile) {
  TempDir dir;
  const fs::path missing = dir.path / "no" / "such";
  const struct {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"sparkwheel-sample", {(missing / "contact.wav").string()}},
      {"sparkwheel-settings", {"new", (missing / "station.spwl").string()}},
      {"hamlog-sim", {"--log", (missing / "log.adi").string()}},
      {"sparkwheel-key", {"--wav", (missing / "cq.wav").string(), "CQ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramRun run =
        runProgram(programPath(c.program), c.args, {"SPARKWHEEL_BUS_DIR=" + dir.path.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(missing.string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.path / "no"));
  }
  // A folder where the output file should be is refused at the start, not at the first write.
  const std::string folder = dir.path.string();
  const struct {
    std::string program;
    std::vector<std::string> args;
  } folders[] = {
      {"hamlog-sim", {"--log", folder}},
      {"sparkwheel-key", {"--wav", folder, "E"}},
  };
  for (const auto& c : folders) {
    SCOPED_TRACE(c.program);
    const ProgramRun run =
        runProgram(programPath(c.program), c.args, {"SPARKWHEEL_BUS_DIR=" + folder});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + dir.path.string()), std::string::npos) << run.err;
  }
}

bool isAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TEST(ProgramConventions, TheConsolesBoxTextsReachATerminalAsPlainEnglish) {
  for (const cli::PlainMessage& m : cli::kPlainMessages) {
    EXPECT_NE(m.plain, m.box);
    EXPECT_TRUE(isAscii(std::string(m.plain))) << m.plain;
    EXPECT_EQ(cli::plainMessage(m.box), m.plain);
  }
  // A text the table does not know keeps its words, on one line.
  EXPECT_EQ(cli::plainMessage("first\r\nsecond"), "first second");

  // sparkwheel-key away from its kyrolink: the console's box is Japanese.
  TempDir dir;
  const fs::path key = dir.path / "sparkwheel-key";
  fs::copy_file(programPath("sparkwheel-key"), key);
  const ProgramRun run = runProgram(key.string(), {"--keyer", "E"}, {"LD_LIBRARY_PATH"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no USB keyer could be opened through kyrolink (libkyrolink.so is not in"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(isAscii(run.err)) << run.err;
}

bool answers(const fs::path& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A keyer-sim in the background, listening once the constructor returns true from ready().
class BackgroundKeyer {
 public:
  explicit BackgroundKeyer(const fs::path& socketPath) : socket_(socketPath) {
    const std::string program = programPath("keyer-sim");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(program.c_str(), program.c_str(), "--socket", socketPath.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~BackgroundKeyer() { stop(SIGTERM); }
  BackgroundKeyer(const BackgroundKeyer&) = delete;
  BackgroundKeyer& operator=(const BackgroundKeyer&) = delete;

  bool ready() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (answers(socket_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path socket_;
  pid_t pid_ = -1;
};

TEST(ProgramConventions, ASecondKeyerSimRefusesASocketInUseAndTakesOverOneLeftBehind) {
  TempDir dir;
  const fs::path socketPath = dir.path / "keyer.sock";
  BackgroundKeyer first(socketPath);
  ASSERT_TRUE(first.ready());

  const ProgramRun second = runProgram(programPath("keyer-sim"), {"--socket", socketPath.string()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find(socketPath.string() + " is in use"), std::string::npos) << second.err;
  EXPECT_TRUE(first.alive());
  EXPECT_TRUE(answers(socketPath)) << "the first keyer lost its socket";

  // A keyer that was killed leaves its socket behind, with nobody listening: the next one
  // takes it.
  first.stop(SIGKILL);
  ASSERT_TRUE(fs::exists(socketPath));
  BackgroundKeyer next(socketPath);
  EXPECT_TRUE(next.ready());
  EXPECT_TRUE(next.alive());
}

}  // namespace
}  // namespace sparkwheel::testing

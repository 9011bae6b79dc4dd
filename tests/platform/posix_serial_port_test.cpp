#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/port_map.h"
#include "platform/posix/posix_serial_port.h"

namespace sparkwheel::platform::posix {
namespace {

namespace fs = std::filesystem;

TEST(PortMap, ComNamesAreOneToFifteenInAnyCaseAndTheDesktopLongForm) {
  const std::pair<const char*, int> cases[] = {
      {"COM1", 1},          {"COM9", 9},  {"COM10", 10}, {"COM15", 15},     {"com3", 3},
      {"\\\\.\\COM12", 12}, {"COM0", 0},  {"COM16", 0},  {"COM01", 0},      {"COM", 0},
      {"COMX", 0},          {"COM1 ", 0}, {"", 0},       {"/dev/ttyS0", 0},
  };
  for (const auto& [name, n] : cases) EXPECT_EQ(PortMap::comNumber(name), n) << name;
}

TEST(PortMap, TableLinesMapPortsAndUnusableLinesAreSkippedAndListed) {
  const PortMap map = PortMap::parse(
      "# my station\n"
      "COM3=/dev/ttyUSB0\n"
      "  com4 = /dev/serial/by-id/usb-FTDI_FT232R-if00-port0   # the keying cable\r\n"
      "COM5=ttyUSB1\n"
      "COM16=/dev/ttyUSB2\n"
      "junk\n"
      "\n");
  std::string error;
  EXPECT_EQ(map.devicePath("COM3", error), "/dev/ttyUSB0");
  EXPECT_EQ(map.devicePath("COM4", error), "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_EQ(map.devicePath("COM5", error), "/dev/ttyS4");  // its line was refused
  EXPECT_EQ(map.devicePath("COM1", error), "/dev/ttyS0");
  EXPECT_EQ(map.devicePath("COM15", error), "/dev/ttyS14");
  EXPECT_EQ(map.devicePath("/dev/ttyACM0", error), "/dev/ttyACM0");
  EXPECT_TRUE(error.empty());
  ASSERT_EQ(map.problems().size(), 3u);
  EXPECT_NE(map.problems()[0].find("line 4"), std::string::npos);
  EXPECT_NE(map.problems()[1].find("line 5"), std::string::npos);
  EXPECT_NE(map.problems()[2].find("line 6"), std::string::npos);

  EXPECT_EQ(map.devicePath("LPT1", error), "");
  EXPECT_NE(error.find("LPT1"), std::string::npos);

  const std::string shown = map.describe();
  EXPECT_NE(shown.find("COM3=/dev/ttyUSB0\n"), std::string::npos);
  EXPECT_NE(shown.find("COM5=/dev/ttyS4  (default)\n"), std::string::npos);
}

TEST(PortMap, TheTableLivesInTheUsersConfigFolder) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ::setenv("HOME", "/home/op", 1);
  EXPECT_EQ(PortMap::defaultPath(), "/x/config/sparkwheel/ports.conf");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(PortMap::defaultPath(), "/home/op/.config/sparkwheel/ports.conf");
  oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

// A pty stands in for a serial port: it opens like one, but refuses the modem-line calls.
struct PosixSerialPortTest : ::testing::Test {
  PosixSerialPortTest() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::ptsname(master);
    dir = fs::temp_directory_path() / ("sparkwheel-ports-" + std::to_string(::getpid()));
    lockDir = dir / "lock";
    fs::create_directories(dir);
    std::ofstream(dir / "plain-file") << "not a device\n";
    fs::create_directory(lockDir);
    fs::create_symlink(slave, dir / "by-id-link");
    std::ofstream(dir / "ports.conf") << "COM3=" << slave << "\n"
                                      << "COM4=" << (dir / "no-such-device").string() << "\n"
                                      << "COM5=" << (dir / "plain-file").string() << "\n"
                                      << "COM6=" << (dir / "by-id-link").string() << "\n";
  }
  ~PosixSerialPortTest() override {
    ::close(master);
    fs::remove_all(dir);
  }
  std::string table() const { return (dir / "ports.conf").string(); }
  // The lock file of the pty, as serial programs name it: LCK..pts_N.
  fs::path lockFile() const {
    std::string name = slave.substr(std::strlen("/dev/"));
    for (char& c : name) c = c == '/' ? '_' : c;
    return lockDir / ("LCK.." + name);
  }

  int master = -1;
  std::string slave;
  fs::path dir;
  fs::path lockDir;
};

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string tenDigitPid(long pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

std::string ownName() {
  std::ifstream file("/proc/self/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

TEST_F(PosixSerialPortTest, MappedPtyOpensAndItsRefusedLinesAreReported) {
  PosixSerialPortOpener opener(table(), lockDir.string());
  for (const std::string& name : {std::string("COM3"), std::string("\\\\.\\COM3"), slave}) {
    std::string error;
    auto port = opener.open(name, error);
    ASSERT_NE(port, nullptr) << name << ": " << error;
    EXPECT_FALSE(port->setRts(true));
    EXPECT_FALSE(port->setDtr(false));
    port->close();
    port->close();
    EXPECT_FALSE(port->setRts(false));
  }
}

TEST_F(PosixSerialPortTest, DevicesThatCannotServeAsKeyPortsFailWithTheReason) {
  PosixSerialPortOpener opener(table(), lockDir.string());
  const std::pair<const char*, std::string> cases[] = {
      {"COM4", "No such file or directory"},
      {"COM5", "not a serial port"},
      {"LPT1", "neither COM1 ... COM15 nor a device path"},
  };
  for (const auto& [name, reason] : cases) {
    std::string error;
    EXPECT_EQ(opener.open(name, error), nullptr) << name;
    EXPECT_NE(error.find(reason), std::string::npos) << name << ": " << error;
  }
  std::string error;
  for (const char* name : {"COM4", "\\\\.\\COM4"}) {
    opener.open(name, error);
    EXPECT_EQ(error.find("COM4 (" + (dir / "no-such-device").string() + "): "), 0u) << error;
  }
}

TEST_F(PosixSerialPortTest, AnEditedTableAppliesAtTheNextOpen) {
  PosixSerialPortOpener opener(table(), lockDir.string());
  std::string error;
  EXPECT_EQ(opener.open("COM4", error), nullptr);
  std::ofstream(dir / "ports.conf") << "COM4=" << slave << "\n";
  EXPECT_NE(opener.open("COM4", error), nullptr) << error;
}

TEST(PosixSerialPortLockFile, IsNamedAfterTheDeviceAsSerialProgramsNameIt) {
  EXPECT_EQ(PosixSerialPortOpener::lockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(PosixSerialPortOpener::lockFileName("/dev/ttyS0"), "LCK..ttyS0");
  EXPECT_EQ(PosixSerialPortOpener::lockFileName("/dev/pts/3"), "LCK..pts_3");
}

// One port opened twice: the second open is refused, by the lock file when both look at one
// lock folder (a link to the device included), by the flock when not; the first open keeps
// it, and once it closes the port opens again.
TEST_F(PosixSerialPortTest, APortOpenTwiceIsRefusedTheSecondTime) {
  PosixSerialPortOpener opener(table(), lockDir.string());
  PosixSerialPortOpener withoutLockFiles(table(), "");
  std::string error;
  auto first = opener.open("COM3", error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(readFile(lockFile()), tenDigitPid(::getpid()));

  const std::pair<PosixSerialPortOpener*, const char*> seconds[] = {
      {&opener, "COM3"}, {&opener, "COM6"}, {&opener, slave.c_str()}, {&withoutLockFiles, "COM3"}};
  for (const auto& [second, name] : seconds) {
    std::string why;
    EXPECT_EQ(second->open(name, why), nullptr) << name;
    EXPECT_NE(why.find(": already open in this program"), std::string::npos) << name << ": " << why;
  }
  EXPECT_TRUE(fs::exists(lockFile()));  // a refused open leaves the holder's lock alone

  first->close();
  EXPECT_FALSE(fs::exists(lockFile()));
  auto again = withoutLockFiles.open("COM3", error);
  EXPECT_NE(again, nullptr) << error;
  again.reset();
  again = opener.open("COM6", error);
  EXPECT_NE(again, nullptr) << error;
  EXPECT_TRUE(fs::exists(lockFile()));
}

// Another program holds the port with an flock, or only in the tty's exclusive mode (which
// root opens through): the port is refused and the holder named.
TEST_F(PosixSerialPortTest, APortAnotherProgramHoldsIsRefusedNamingIt) {
  for (const bool byFlock : {true, false}) {
    SCOPED_TRACE(byFlock ? "flock" : "TIOCEXCL");
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only the parent's ends stay open elsewhere, so that its close (or its exit) ends the
      // wait below.
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const bool held =
          fd >= 0 && (byFlock ? ::flock(fd, LOCK_EX | LOCK_NB) == 0 : ::ioctl(fd, TIOCEXCL) == 0);
      char c = held ? '1' : '0';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      [[maybe_unused]] const ssize_t n = ::read(release[0], &c, 1);
      if (!byFlock) ::ioctl(fd, TIOCNXCL);  // a pty keeps the mode after its last close
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, '1');

    PosixSerialPortOpener opener(table(), lockDir.string());
    std::string error;
    EXPECT_EQ(opener.open("COM3", error), nullptr);
    EXPECT_EQ(error, "COM3 (" + slave + "): in use by another program (" + ownName() + ", pid " +
                         std::to_string(child) + ")");
    EXPECT_FALSE(fs::exists(lockFile()));

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    EXPECT_NE(opener.open("COM3", error), nullptr) << error;
  }
  // Exclusive mode that outlived its holder: for root, whom it does not stop, nobody holds
  // the port (others cannot open it at all, the kernel refuses them).
  if (::geteuid() == 0) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    ::close(fd);
    PosixSerialPortOpener opener(table(), lockDir.string());
    std::string error;
    EXPECT_NE(opener.open("COM3", error), nullptr) << error;
  }
}

// Lock files other programs left: one naming a live process keeps the port theirs, one that
// names no process is not guessed at, one whose process is gone is replaced by this one's.
TEST_F(PosixSerialPortTest, LockFilesOfOtherProgramsAreHonoured) {
  const std::int32_t one = 1;
  const std::string binaryOne(reinterpret_cast<const char*>(&one), sizeof one);
  const struct {
    std::string content;
    const char* refusal;  // nullptr: the port opens
  } cases[] = {
      {tenDigitPid(1), "in use by another program ("},
      {binaryOne, "in use by another program ("},
      {"", "names no process"},
      {"minicom\n", "names no process"},
      {tenDigitPid(1L << 30), nullptr},    // no such process
      {tenDigitPid(::getpid()), nullptr},  // an earlier process that had this pid
  };
  PosixSerialPortOpener opener(table(), lockDir.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    std::ofstream(lockFile(), std::ios::binary) << c.content;
    std::string error;
    auto port = opener.open("COM3", error);
    if (c.refusal != nullptr) {
      EXPECT_EQ(port, nullptr);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_NE(error.find(lockFile().string()), std::string::npos) << error;
      EXPECT_EQ(readFile(lockFile()), c.content);
    } else {
      ASSERT_NE(port, nullptr) << error;
      EXPECT_EQ(readFile(lockFile()), tenDigitPid(::getpid()));
      port.reset();
      EXPECT_FALSE(fs::exists(lockFile()));
    }
    fs::remove(lockFile());
  }
}

}  // namespace
}  // namespace sparkwheel::platform::posix

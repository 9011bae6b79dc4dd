#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    fs::create_directories(dir);
    std::ofstream(dir / "plain-file") << "not a device\n";
    std::ofstream(dir / "ports.conf") << "COM3=" << slave << "\n"
                                      << "COM4=" << (dir / "no-such-device").string() << "\n"
                                      << "COM5=" << (dir / "plain-file").string() << "\n";
  }
  ~PosixSerialPortTest() override {
    ::close(master);
    fs::remove_all(dir);
  }
  int master = -1;
  std::string slave;
  fs::path dir;
};

TEST_F(PosixSerialPortTest, MappedPtyOpensAndItsRefusedLinesAreReported) {
  PosixSerialPortOpener opener((dir / "ports.conf").string());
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
  PosixSerialPortOpener opener((dir / "ports.conf").string());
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
  PosixSerialPortOpener opener((dir / "ports.conf").string());
  std::string error;
  EXPECT_EQ(opener.open("COM4", error), nullptr);
  std::ofstream(dir / "ports.conf") << "COM4=" << slave << "\n";
  EXPECT_NE(opener.open("COM4", error), nullptr) << error;
}

}  // namespace
}  // namespace sparkwheel::platform::posix

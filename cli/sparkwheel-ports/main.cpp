// sparkwheel-ports: which device each of the names COM1 ... COM15 opens, from the per-user
// port table.
//   sparkwheel-ports                     list COM1 ... COM15: device, where it comes from,
//                                        and whether it is there now
//   sparkwheel-ports set COMn DEVICE     make COMn open DEVICE (a full path)
//   sparkwheel-ports unset COMn          back to the default /dev/ttyS<n-1>
// The table is rewritten atomically; its comments and other lines are kept.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/program.h"
#include "platform/posix/port_map.h"

namespace {

using sparkwheel::platform::posix::PortMap;

constexpr std::string_view kUsage =
    "usage: sparkwheel-ports                    list COM1 ... COM15 and their devices\n"
    "       sparkwheel-ports set COMn DEVICE    make COMn open DEVICE (a full path)\n"
    "       sparkwheel-ports unset COMn         let COMn open its default device\n"
    "The table is $XDG_CONFIG_HOME/sparkwheel/ports.conf (~/.config when unset).\n"
    "Exit status: 0 done, 1 the table or the device could not be used, 2 usage.\n";

constexpr sparkwheel::cli::Program kProgram{"sparkwheel-ports", kUsage};

int fail(const std::string& message) {
  return kProgram.fail(message);
}

int usageError(const std::string& message) {
  return kProgram.usageError(message);
}

// The table file's text; "" for a file that does not exist yet. False when it exists but
// cannot be read.
bool readTable(const std::string& path, std::string& text, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  if (in) s << in.rdbuf();
  if (!in || in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  text = s.str();
  return true;
}

bool exists(const std::string& device) {
  struct stat st {};
  return ::stat(device.c_str(), &st) == 0;
}

int list(const std::string& path) {
  std::string text, error;
  if (!readTable(path, text, error)) return fail(error);
  const PortMap map = PortMap::parse(text);
  for (const auto& problem : map.problems())
    std::cerr << "sparkwheel-ports: " << path << ": " << problem << "\n";
  std::string devices[PortMap::kPortCount + 1];
  int width = 12;
  for (int n = 1; n <= PortMap::kPortCount; ++n) {
    std::string why;
    devices[n] = map.devicePath("COM" + std::to_string(n), why);
    width = std::max(width, static_cast<int>(devices[n].size()));
  }
  std::cout << "table: " << path << "\n";
  for (int n = 1; n <= PortMap::kPortCount; ++n) {
    const std::string name = "COM" + std::to_string(n);
    std::printf("%-6s%-*s  %-7s  %s\n", name.c_str(), width, devices[n].c_str(),
                map.mapped(n) ? "table" : "default", exists(devices[n]) ? "exists" : "missing");
  }
  std::fflush(stdout);
  return 0;
}

int change(const std::string& path, std::string_view port, std::string_view device) {
  const int n = PortMap::comNumber(port);
  if (n == 0) return usageError("\"" + std::string(port) + "\" is not one of COM1 ... COM15");
  if (!device.empty()) {
    if (const std::string problem = PortMap::deviceProblem(device); !problem.empty())
      return fail("\"" + std::string(device) + "\": " + problem);
    // A device that is not there yet is noted below (it may be plugged in later); a folder
    // can never become one.
    struct stat st {};
    if (::stat(std::string(device).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return fail("\"" + std::string(device) + "\": it is a folder, not a device");
  }
  std::string text, error;
  if (!readTable(path, text, error)) return fail(error);
  if (!PortMap::save(path, PortMap::editText(text, n, device), error)) return fail(error);
  const std::string name = "COM" + std::to_string(n);
  if (device.empty()) {
    std::string why;
    std::cout << name << " opens " << PortMap::parse("").devicePath(name, why) << " (default)\n";
  } else {
    std::cout << name << " opens " << device << "\n";
    if (!exists(std::string(device)))
      std::cerr << "sparkwheel-ports: note: " << device << " does not exist now\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "-h") return kProgram.printHelp();
  const std::string path = PortMap::defaultPath();
  if (path.empty()) return fail("neither XDG_CONFIG_HOME nor HOME is set: no port table");
  if (argc == 1) return list(path);
  if (command == "set") {
    if (argc != 4) return usageError("set takes a port and a device");
    return change(path, argv[2], argv[3]);
  }
  if (command == "unset") {
    if (argc != 3) return usageError("unset takes a port");
    return change(path, argv[2], "");
  }
  return usageError("unknown command \"" + command + "\"");
}

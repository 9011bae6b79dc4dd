#include "platform/posix/posix_serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/posix/port_map.h"

namespace sparkwheel::platform::posix {

namespace {

// The lock files this process made and still holds. A lock file naming this process's pid
// that is not among them was left by an earlier process with the same pid (a container gives
// its programs the same small pids at every start) and is stale.
std::mutex& heldMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& heldLockFiles() {
  static std::set<std::string> files;
  return files;
}

bool holdsLockFile(const std::string& path) {
  std::lock_guard lock(heldMutex());
  return heldLockFiles().count(path) != 0;
}

std::string processName(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

// What the operator is told about a port someone holds. holder 0: not known.
std::string heldMessage(const std::string& label, pid_t holder, const std::string& how = {}) {
  if (holder == ::getpid()) return label + ": already open in this program";
  std::string detail;
  if (holder > 0) {
    const std::string name = processName(holder);
    detail = (name.empty() ? "" : name + ", ") + "pid " + std::to_string(holder);
  }
  if (!how.empty()) detail += (detail.empty() ? "" : ", ") + how;
  return label + ": in use by another program" + (detail.empty() ? "" : " (" + detail + ")");
}

bool processExists(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The pid a lock file names: ten ASCII digits and a line break in the usual form, a binary
// int in the oldest one. -1 when there is no such file, 0 when it names no process.
pid_t lockFilePid(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? -1 : 0;
  char buffer[32];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buffer[n] = '\0';
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(buffer, &end, 10);
  if (end != buffer && errno == 0) {
    while (*end == ' ' || *end == '\n') ++end;
    if (*end == '\0') return value > 0 && value <= INT32_MAX ? static_cast<pid_t>(value) : 0;
  }
  if (n == static_cast<ssize_t>(sizeof(std::int32_t))) {
    std::int32_t binary = 0;
    std::memcpy(&binary, buffer, sizeof binary);
    return binary > 0 ? binary : 0;
  }
  return 0;
}

// Honours another program's lock file and makes this one's. True when the port may be
// opened; lockPath is then the file made, or "" when the folder takes none (not writable):
// the flock still keeps other programs off. False with error set when someone holds it.
bool takeLockFile(const std::string& lockDir, const std::string& devicePath,
                  const std::string& label, std::string& lockPath, std::string& error) {
  lockPath.clear();
  if (lockDir.empty()) return true;
  const std::string path = lockDir + "/" + PosixSerialPortOpener::lockFileName(devicePath);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t pid = lockFilePid(path);
    if (pid == 0) {
      error = label + ": in use by another program (its lock file " + path +
              " names no process; remove it if no program uses the port)";
      return false;
    }
    if (pid > 0) {
      const bool ours = pid == ::getpid();
      if ((ours && holdsLockFile(path)) || (!ours && processExists(pid))) {
        error = heldMessage(label, pid, "lock file " + path);
        return false;
      }
      ::unlink(path.c_str());  // its process is gone
    }
    // Written whole under a private name, then linked into place: no other program ever
    // reads a lock file that has no pid in it yet.
    const std::string temporary = lockDir + "/LTMP." + std::to_string(::getpid()) + "." +
                                  std::to_string(counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    const bool written =
        ::write(fd, text, static_cast<std::size_t>(length)) == length && ::fchmod(fd, 0644) == 0;
    ::close(fd);
    const int linked = written ? ::link(temporary.c_str(), path.c_str()) : -1;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) {
      std::lock_guard lock(heldMutex());
      heldLockFiles().insert(path);
      lockPath = path;
      return true;
    }
    if (!written || linkError != EEXIST) return true;
    // Another program made it meanwhile: look at it again.
  }
  error = heldMessage(label, 0, "lock file " + path);
  return false;
}

void releaseLockFile(const std::string& path) {
  if (path.empty()) return;
  if (lockFilePid(path) == ::getpid()) ::unlink(path.c_str());
  std::lock_guard lock(heldMutex());
  heldLockFiles().erase(path);
}

// The process holding an flock on the file open at fd, from /proc/locks; 0 when not found.
pid_t flockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, type, mode, access, pid, file;
    // Waiters are listed as "N: -> FLOCK ..."; they hold nothing.
    if (!(fields >> number >> type >> mode >> access >> pid >> file)) continue;
    if (type == "FLOCK" && file == id) return static_cast<pid_t>(std::atol(pid.c_str()));
  }
  return 0;
}

// A process that has the character device rdev open, another than this one if any; 0 when
// none is visible (other users' processes are not). The descriptor skipFd of this process is
// not counted.
pid_t deviceOpener(dev_t rdev, int skipFd) {
  const pid_t self = ::getpid();
  pid_t found = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr) continue;
    while (dirent* fdEntry = ::readdir(fds)) {
      if (fdEntry->d_name[0] == '.') continue;
      if (pid == self && std::atoi(fdEntry->d_name) == skipFd) continue;
      struct stat st {};
      if (::stat((fdDir + "/" + fdEntry->d_name).c_str(), &st) != 0) continue;
      if (S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
        found = static_cast<pid_t>(pid);
        break;
      }
    }
    ::closedir(fds);
    if (found != 0 && found != self) break;
  }
  ::closedir(proc);
  return found;
}

}  // namespace

PosixSerialPortOpener::PosixSerialPortOpener()
    : tablePath_(PortMap::defaultPath()), lockDir_(defaultLockDir()) {}

PosixSerialPortOpener::PosixSerialPortOpener(std::string tablePath)
    : tablePath_(std::move(tablePath)), lockDir_(defaultLockDir()) {}

PosixSerialPortOpener::PosixSerialPortOpener(std::string tablePath, std::string lockDir)
    : tablePath_(std::move(tablePath)), lockDir_(std::move(lockDir)) {}

std::string PosixSerialPortOpener::defaultLockDir() {
  struct stat st {};
  if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) return "/run/lock";
  return "/var/lock";
}

std::string PosixSerialPortOpener::lockFileName(const std::string& devicePath) {
  std::string name = devicePath;
  if (name.rfind("/dev/", 0) == 0) {
    name.erase(0, 5);
  } else {
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

std::unique_ptr<SerialPort> PosixSerialPortOpener::open(std::string_view name, std::string& error) {
  const PortMap map = PortMap::load(tablePath_);
  std::string whyNot;
  const std::string device = map.devicePath(name, whyNot);
  if (device.empty()) {
    error = whyNot;
    return nullptr;
  }
  // The operator knows the port by its short name, also when it was opened by the long one.
  const int n = PortMap::comNumber(name);
  const std::string label = n == 0 ? device : "COM" + std::to_string(n) + " (" + device + ")";

  // Lock files name the device itself, so a by-id link and /dev/ttyUSB0 meet in one. The
  // lock file is looked at before the device is opened: a port someone has locked is not
  // even touched.
  std::string realDevice = device;
  if (char* real = ::realpath(device.c_str(), nullptr)) {
    realDevice = real;
    std::free(real);
  }
  std::string lockFile;
  if (!takeLockFile(lockDir_, realDevice, label, lockFile, error)) return nullptr;
  auto refuse = [&](int fd, std::string why) -> std::unique_ptr<SerialPort> {
    // Closed without TIOCNXCL: an exclusive mode set by the port's holder stays theirs.
    if (fd >= 0) ::close(fd);
    releaseLockFile(lockFile);
    error = std::move(why);
    return nullptr;
  };

  // O_NONBLOCK: a port without carrier must not block the open; nothing is ever read or
  // written, so the flag changes nothing else. The line settings stay as they are.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == EBUSY) {
      // Another program opened it for itself alone (TIOCEXCL).
      struct stat st {};
      const pid_t holder = ::stat(device.c_str(), &st) == 0 ? deviceOpener(st.st_rdev, -1) : 0;
      return refuse(-1, heldMessage(label, holder));
    }
    std::string why = label + ": " + std::strerror(e);
    if (e == EACCES) why += " (is this user in the group that owns the device, e.g. dialout?)";
    return refuse(-1, why);
  }
  if (::isatty(fd) == 0) return refuse(fd, label + ": not a serial port");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EWOULDBLOCK) return refuse(fd, heldMessage(label, flockHolder(fd)));
    return refuse(fd, label + ": cannot lock it for this program: " + std::strerror(e));
  }
  // Root opens a port in exclusive mode all the same; the mode still says someone holds it,
  // unless nobody has it open: a pty keeps the mode after its holder has gone (root sees
  // every process, so for root an empty list is the truth).
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    struct stat st {};
    const pid_t holder = ::fstat(fd, &st) == 0 ? deviceOpener(st.st_rdev, fd) : 0;
    if (holder != 0) return refuse(fd, heldMessage(label, holder));
  }
  // The port is ours alone while open, so no other program keys the same transmitter.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int e = errno;
    return refuse(fd, label + ": cannot take it for this program alone: " + std::strerror(e));
  }
  return std::make_unique<PosixSerialPort>(fd, lockFile);
}

PosixSerialPort::PosixSerialPort(int fd, std::string lockFile)
    : fd_(fd), lockFile_(std::move(lockFile)) {}

PosixSerialPort::~PosixSerialPort() {
  close();
}

bool PosixSerialPort::setRts(bool on) {
  return setLine(TIOCM_RTS, on);
}

bool PosixSerialPort::setDtr(bool on) {
  return setLine(TIOCM_DTR, on);
}

bool PosixSerialPort::setLine(int bit, bool on) {
  if (fd_ < 0) return false;
  int bits = bit;
  return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

void PosixSerialPort::close() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // gives back the flock with it
  fd_ = -1;
  releaseLockFile(lockFile_);
  lockFile_.clear();
}

}  // namespace sparkwheel::platform::posix

/*
 * Turns COM names into device paths through a small text table, and edits and replaces that table
 * on disk. A file's text goes through load into parse, which fills devices_ by port number and
 * gathers complaints in problems_; devicePath and describe then answer from devices_, with a
 * /dev/ttyS name where a slot is empty. Editing bypasses the parsed map: editText works on raw
 * text and save writes whatever text it gets. Neither checks the device, so deviceProblem has to
 * be asked before editText.
 */
#include "platform/posix/port_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sparkwheel::platform::posix {

namespace {

std::string_view trim(std::string_view s) {
  // The '\r' counts as blank, so a table with CRLF line ends parses like one with plain newlines.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string defaultDevice(int n) {
  return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace

std::string PortMap::defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over as if unset, and HOME decides.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/sparkwheel/ports.conf";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.config/sparkwheel/ports.conf";
  return {};
}

PortMap PortMap::load(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  PortMap map = parse(text.str());
  for (auto& problem : map.problems_) problem = path + ": " + problem;
  return map;
}

PortMap PortMap::parse(std::string_view text) {
  PortMap map;
  int lineNumber = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto eq = line.find('=');
    // Zero stands for both a missing '=' and an unusable name, so the two share one message below.
    const int n = eq == std::string_view::npos ? 0 : comNumber(trim(line.substr(0, eq)));
    const std::string_view device = eq == std::string_view::npos ? "" : trim(line.substr(eq + 1));
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (n == 0) {
      map.problems_.push_back(where + "expected COM1 ... COM15=<device>, skipped");
    } else if (device.empty() || device.front() != '/') {
      map.problems_.push_back(where +
                              "the device must be a full path such as /dev/ttyUSB0, skipped");
    } else {
      // When a port is listed twice, the later line wins.
      map.devices_[n] = std::string(device);
    }
  }
  return map;
}

int PortMap::comNumber(std::string_view name) {
  if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
  // With the prefix gone, four or five characters leave one or two digits, so n cannot overflow.
  // "COM12" gives 1, then 1 * 10 + 2 = 12; "COM16" and "COM07" pass here but are turned down by
  // the last check.
  if (name.size() < 4 || name.size() > 5) return 0;
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return 0;
  int n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  if (name[3] == '0' || n < 1 || n > kPortCount) return 0;
  return n;
}

std::string PortMap::devicePath(std::string_view name, std::string& error) const {
  if (const int n = comNumber(name); n != 0) return mapped(n) ? devices_[n] : defaultDevice(n);
  if (!name.empty() && name.front() == '/') return std::string(name);
  error = "\"" + std::string(name) + "\" is neither COM1 ... COM15 nor a device path";
  return {};
}

bool PortMap::mapped(int n) const {
  return n >= 1 && n <= kPortCount && !devices_[n].empty();
}

std::string PortMap::deviceProblem(std::string_view device) {
  if (device.empty() || device.front() != '/')
    return "the device must be a full path such as /dev/ttyUSB0";
  // The parser trims the device and cuts the line at '#', so a path with either would read back as
  // a different one.
  if (trim(device) != device) return "the device path must not begin or end with a space";
  if (device.find_first_of("#\r\n") != std::string_view::npos)
    return "the device path must not hold '#' or a line break";
  return {};
}

std::string PortMap::editText(std::string_view text, int n, std::string_view device) {
  std::string out;
  bool written = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const bool hasNewline = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    text = hasNewline ? text.substr(end + 1) : std::string_view{};
    const bool cr = line.ends_with('\r');
    std::string_view body = cr ? line.substr(0, line.size() - 1) : line;
    const auto hash = body.find('#');
    const std::string_view entry = trim(body.substr(0, hash));
    const auto eq = entry.find('=');
    const bool ours = eq != std::string_view::npos && comNumber(trim(entry.substr(0, eq))) == n;
    if (!ours) {
      // The line still carries its '\r' here; only the newline was split off and has to be put
      // back.
      out += line;
      if (hasNewline) out += '\n';
      continue;
    }
    // With an empty device each line of this port goes, its comment included; otherwise only those
    // after the first do.
    if (written || device.empty()) continue;
    written = true;
    out += "COM" + std::to_string(n) + "=" + std::string(device);
    // Setting COM3 to /dev/ttyUSB0 turns "COM3=/dev/ttyS2 # radio" into "COM3=/dev/ttyUSB0   #
    // radio".
    if (hash != std::string_view::npos) out += "   " + std::string(body.substr(hash));
    if (cr) out += '\r';
    out += '\n';
  }
  if (!written && !device.empty()) {
    // Without this, a last line lacking its newline would run together with the new entry.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "COM" + std::to_string(n) + "=" + std::string(device) + "\n";
  }
  return out;
}

bool PortMap::save(const std::string& path, std::string_view text, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A table kept elsewhere and linked here stays linked: its target is what gets replaced.
  fs::path target(path);
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) {
      error = path + ": " + ec.message();
      return false;
    }
    target = resolved;
  }
  const std::string file = target.string();
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      error = target.parent_path().string() + ": " + ec.message();
      return false;
    }
  }
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = file + ": cannot create a temporary file beside it: " + std::strerror(errno);
    return false;
  }
  struct stat old {};
  // mkstemp creates the file for its owner alone, so the mode is set explicitly: the old file's
  // permission bits, or 0644 for a new table.
  const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    // One write may take only part of the text, so the loop resumes at done; an interrupted call
    // is simply repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave an incomplete table under
  // the final name.
  ok = ok && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
  error = file + ": " + std::strerror(ok ? errno : savedErrno);
  ::unlink(temp.c_str());
  return false;
}

std::string PortMap::describe() const {
  std::string out;
  for (int n = 1; n <= kPortCount; ++n) {
    // An unmapped port 2 gives "COM2=/dev/ttyS1  (default)". This is for display: parse would take
    // the "(default)" as part of the device.
    out += "COM" + std::to_string(n) + "=" + (mapped(n) ? devices_[n] : defaultDevice(n));
    out += mapped(n) ? "\n" : "  (default)\n";
  }
  return out;
}

}  // namespace sparkwheel::platform::posix

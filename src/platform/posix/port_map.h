// Which device each of the names "COM1" ... "COM15" opens: a per-user table, one line per
// port ("COM3=/dev/ttyUSB0"), in $XDG_CONFIG_HOME/sparkwheel/ports.conf (~/.config when
// XDG_CONFIG_HOME is unset). A port the table does not name opens /dev/ttyS<n-1>, the
// machine's n-th serial port, as COMn does on the desktop these settings come from.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sparkwheel::platform::posix {

class PortMap {
 public:
  static constexpr int kPortCount = 15;

  // The table file of this user ("" when neither XDG_CONFIG_HOME nor HOME is set).
  static std::string defaultPath();
  // Reads a table file; a missing file is an empty table, a line it cannot use is skipped
  // and listed in problems().
  static PortMap load(const std::string& path);
  static PortMap parse(std::string_view text);

  // 1 ... 15 for "COM1" ... "COM15" (any letter case, also "\\.\COM12"); 0 otherwise.
  static int comNumber(std::string_view name);

  // The device a name opens: a COM name through the table, a device path ("/dev/ttyUSB0")
  // as it stands. "" with `error` set for any other name.
  std::string devicePath(std::string_view name, std::string& error) const;
  // True when the table names the device of port n (1 ... 15).
  bool mapped(int n) const;

  // The table text with port n (1 ... 15) set to `device`, or taken out when `device` is
  // empty. Comments, blank lines and the other ports' lines stay as they are; the port's
  // first line is rewritten in place (keeping its comment) and any later one is dropped.
  static std::string editText(std::string_view text, int n, std::string_view device);
  // Why a device cannot stand in the table ("" when it can): it must be a full path, without
  // '#', spaces at its ends or line breaks.
  static std::string deviceProblem(std::string_view device);
  // Replaces the table file with `text` atomically: a temporary file beside it, flushed to
  // disk, then renamed over it (an existing file's permissions are kept). Creates the folder.
  static bool save(const std::string& path, std::string_view text, std::string& error);

  // "COMn=<device>" for every port, marked "(default)" where the table is silent.
  std::string describe() const;
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::array<std::string, kPortCount + 1> devices_;  // [n] for COMn; "" when not mapped
  std::vector<std::string> problems_;
};

}  // namespace sparkwheel::platform::posix

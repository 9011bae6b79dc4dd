// A serial port that exists only as a file: every line change is appended to it as one line
// ("RTS on", "DTR off", "close"), written straight through, so whoever reads the file sees the
// lines' last levels even after the program was killed. sparkwheel-key uses it in place of a
// device when SPARKWHEEL_KEY_LINE_LOG names the file, for tests that have no serial port.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace sparkwheel::cli {

inline constexpr const char* kLineLogVariable = "SPARKWHEEL_KEY_LINE_LOG";

class LineLogPortOpener final : public platform::SerialPortOpener {
 public:
  explicit LineLogPortOpener(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<platform::SerialPort> open(std::string_view name, std::string& error) override;

 private:
  std::string path_;
};

}  // namespace sparkwheel::cli

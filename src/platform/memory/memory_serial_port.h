// Serial ports that keep every open, close and line operation with its time, so a test can
// assert what the radio would have seen and when. Safe to read while a timer thread keys.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace sparkwheel::platform::memory {

enum class SerialLine { Rts, Dtr };

struct SerialEvent {
  enum class Kind { Open, OpenRefused, Close, Line };
  Kind kind = Kind::Line;
  std::string port;                   // the name it was opened by
  SerialLine line = SerialLine::Rts;  // Kind::Line only
  bool on = false;                    // Kind::Line: set (true) or cleared
  bool ok = true;                     // Kind::Line: what the call returned
  std::int64_t ms = 0;                // clock.monotonicMs() at the call
  friend bool operator==(const SerialEvent&, const SerialEvent&) = default;
};

class MemorySerialPorts final : public SerialPortOpener {
 public:
  explicit MemorySerialPorts(const Clock& clock);

  std::unique_ptr<SerialPort> open(std::string_view name, std::string& error) override;

  // Opens of this name fail from now on.
  void refuseOpen(std::string_view name);
  // Line operations on ports of this name fail (recorded with ok = false), like a device that
  // has no modem lines.
  void refuseLines(std::string_view name);

  std::vector<SerialEvent> events() const;
  // Only the line operations.
  std::vector<SerialEvent> lineEvents() const;
  void clearEvents();
  // The level of a line of the port open under that name now (false when none is open).
  bool level(std::string_view port, SerialLine line) const;
  bool isOpen(std::string_view port) const;

 private:
  struct Shared;
  class Port;
  std::shared_ptr<Shared> shared_;
};

}  // namespace sparkwheel::platform::memory

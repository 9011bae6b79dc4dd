// How kyrolink reaches a keyer: a transport lists the keyers present and opens one by path.
// Everything above it (connections, commands, the reader thread) is the same for a real HID
// keyer and for the simulator. Reports cross this interface in the HID service's layout: the
// report id is byte 0, on output and on input alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyrolink {

inline constexpr std::uint16_t kKeyerVendorId = 0x0BFE;
inline constexpr std::uint16_t kKeyerProductId = 0x0E00;
inline constexpr std::size_t kMaxDevicePath = 1023;

// One open of a device path. write and read may run on different threads as long as each
// handle is used by one thread at a time (a connection holds two handles for that).
class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;

  // Lengths as the HID capabilities give them: the report id byte included.
  virtual std::size_t inputReportLength() const = 0;
  virtual std::size_t outputReportLength() const = 0;
  // 8-bit text: the low byte of each UTF-16 character, at most 255 characters.
  virtual std::string productString() = 0;
  virtual std::string manufacturerString() = 0;

  // Sends one output report of exactly outputReportLength() bytes; false when it failed.
  virtual bool write(const std::uint8_t* report, std::size_t length) = 0;
  // Waits up to timeoutMs for one input report and stores it with byte 0 the report id.
  // Returns its length, 0 on time-out, -1 when the device failed or is gone.
  virtual int read(std::uint8_t* report, std::size_t capacity, int timeoutMs) = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Paths of the present keyers (vendor 0x0BFE, product 0x0E00) in enumeration order.
  virtual std::vector<std::string> listKeyers() = 0;
  // Opens a keyer by a path listKeyers gave; nullptr when it is gone or not a keyer.
  virtual std::unique_ptr<DeviceHandle> open(const std::string& path) = 0;
};

// The simulator transport when KYROLINK_SIMULATOR is set in the environment, else hidapi.
std::unique_ptr<Transport> makeTransportFromEnvironment();

}  // namespace kyrolink

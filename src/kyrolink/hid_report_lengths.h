// Report lengths from a HID report descriptor, counted as the Windows HID service counts them:
// the longest report of each kind plus the report id byte (present even when ids are unused).
// hidraw gives the descriptor but not these capabilities, so they are worked out here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kyrolink {

struct ReportLengths {
  std::size_t input = 0;
  std::size_t output = 0;
  bool numberedReports = false;  // the device prefixes its reports with a report id
};

// nullopt when the descriptor is malformed (an item runs past the end, Pop without Push).
std::optional<ReportLengths> reportLengthsFromDescriptor(const std::uint8_t* descriptor,
                                                         std::size_t length);

}  // namespace kyrolink

/*
 * Walks the descriptor's items once, carrying the current global state and adding up bits per
 * report id, separately for input and output. The largest total of each kind then becomes a length
 * in bytes. Push and Pop save and restore the whole state, and a malformed item ends the walk
 * without a result.
 */
#include "kyrolink/hid_report_lengths.h"

#include <map>
#include <vector>

namespace kyrolink {

namespace {

constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kTagInput = 8;
constexpr int kTagOutput = 9;
constexpr int kTagReportSize = 7;
constexpr int kTagReportId = 8;
constexpr int kTagReportCount = 9;
constexpr int kTagPush = 10;
constexpr int kTagPop = 11;
constexpr std::uint8_t kLongItem = 0xFE;

struct Globals {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;
};

// Rounds up, so 9 bits take 2 bytes.
std::size_t bytesFor(std::uint64_t bits) {
  return static_cast<std::size_t>((bits + 7) / 8);
}

}  // namespace

std::optional<ReportLengths> reportLengthsFromDescriptor(const std::uint8_t* descriptor,
                                                         std::size_t length) {
  Globals globals;
  std::vector<Globals> stack;
  std::map<std::uint32_t, std::uint64_t> inputBits;
  std::map<std::uint32_t, std::uint64_t> outputBits;
  bool numbered = false;

  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t prefix = descriptor[i];
    if (prefix == kLongItem) {
      if (i + 1 >= length) return std::nullopt;
      const std::size_t dataSize = descriptor[i + 1];
      // Prefix, size and tag bytes precede the data: a size of 4 advances 7.
      i += 3 + dataSize;
      if (i > length) return std::nullopt;
      continue;
    }
    const std::size_t sizeCode = prefix & 0x03;
    // Size code 3 means four data bytes; 0 to 2 count themselves.
    const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
    if (i + 1 + dataSize > length) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < dataSize; ++k) {
      // Low byte first: 0x10, 0x01 gives 0x0110.
      value |= std::uint32_t{descriptor[i + 1 + k]} << (8 * k);
    }
    const int type = (prefix >> 2) & 0x03;
    const int tag = prefix >> 4;
    if (type == kTypeGlobal) {
      switch (tag) {
        case kTagReportSize:
          globals.reportSize = value;
          break;
        case kTagReportCount:
          globals.reportCount = value;
          break;
        case kTagReportId:
          globals.reportId = value;
          numbered = true;
          break;
        case kTagPush:
          stack.push_back(globals);
          break;
        case kTagPop:
          if (stack.empty()) return std::nullopt;
          globals = stack.back();
          stack.pop_back();
          break;
        default:
          break;
      }
    } else if (type == kTypeMain && (tag == kTagInput || tag == kTagOutput)) {
      auto& bits = tag == kTagInput ? inputBits : outputBits;
      // Several items may share one report, so their bits add up under its id. Widened first,
      // because the product of two 32-bit values can overflow 32 bits.
      bits[globals.reportId] += std::uint64_t{globals.reportSize} * globals.reportCount;
    }
    i += 1 + dataSize;
  }

  ReportLengths lengths;
  lengths.numberedReports = numbered;
  for (const auto& [id, bits] : inputBits) {
    // 64 bits make 8 bytes, 9 with the id byte. With no input item the length stays 0, which the
    // hidapi transport replaces by its fallback.
    if (bytesFor(bits) + 1 > lengths.input) lengths.input = bytesFor(bits) + 1;
  }
  for (const auto& [id, bits] : outputBits) {
    if (bytesFor(bits) + 1 > lengths.output) lengths.output = bytesFor(bits) + 1;
  }
  return lengths;
}

}  // namespace kyrolink

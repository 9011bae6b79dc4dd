// The ".spwl" settings file: 82 length-prefixed strings (begin marker, slots 1..80, end
// marker). Written always as wide (UTF-16LE) strings; read in every width and count form the
// format allows. Parsing never trusts a count: a string longer than what is left of the input
// is a damaged file, found before anything is allocated for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

inline constexpr std::u16string_view kBeginMarker = u"<<## Sparkwheel 107data ##>>";
inline constexpr std::u16string_view kEndMarker = u"<<## Sparkwheel 107end ##>>";
// The file's strings: 1 is the begin marker, 2..81 the slots, 82 the end marker.
inline constexpr int kFileStringCount = 82;

// Index 0 unused, 1..80 the slots.
using SlotArray = std::array<std::u16string, 81>;

// Where reading stops. The string at which it stopped is `stringIndex` (1..82).
enum class ParseStatus {
  Ok,              // all 82 strings read; bytes after the end marker are ignored
  Empty,           // zero bytes: nothing read
  MarkerRejected,  // the first string is not the begin marker
  Truncated,       // the input ends before or inside a string's length prefix or text
  Damaged,         // a length prefix claims more characters than the bytes left hold
};

struct ParseResult {
  ParseStatus status = ParseStatus::Ok;
  int stringIndex = 0;             // the string being read when it stopped (Truncated, Damaged)
  std::uint64_t claimedChars = 0;  // Damaged: the count the prefix gave
  std::uint64_t bytesLeft = 0;     // Damaged: what the input still held after the prefix
};

// Where a parser takes its bytes from. `remaining` must be exact: counts are checked
// against it before a string is read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t remaining() const = 0;
  // Reads exactly `n` bytes (n <= remaining()); false on an I/O error.
  virtual bool read(void* into, std::size_t n) = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t remaining() const override { return bytes_.size() - pos_; }
  bool read(void* into, std::size_t n) override;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Reads a settings file into `slots` (1..80). On anything but Ok `slots` is left untouched,
// so a caller's document survives a bad file. `io_error` (optional) is set when the source
// failed rather than ran out.
ParseResult parseSettingsFile(ByteSource& source, const platform::NarrowCodePage& codePage,
                              SlotArray& slots, bool* ioError = nullptr);
ParseResult parseSettingsBytes(std::string_view bytes, const platform::NarrowCodePage& codePage,
                               SlotArray& slots);

// The written form of one string: FF FE FF, the count (1, 3 or 7 more bytes), UTF-16LE.
void appendWideString(std::string& out, std::u16string_view text);
// The whole file for `slots` 1..80.
std::string serializeSettingsFile(const SlotArray& slots);

}  // namespace sparkwheel

// The Morse vocabulary: the send table (one element pattern per character) and the receive
// table (text per tree index, including run-together groups the sender never keys as one
// pattern). Built once by the console and read from every thread without locking, since
// nothing changes after construction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sparkwheel {

// One row of the send table. pattern digits: "1" dot, "3" dash, "4" element gap, "0" one more
// gap unit, "5" letter gap inside a sign, "2" end of character, "6" word space.
struct MorseRow {
  std::string_view character;
  std::string_view pattern;
};

class MorseTables {
 public:
  static constexpr int kRows = 56;
  static constexpr int kDecodeEntries = 2992;

  MorseTables();

  // The pattern of the first row whose character equals ch exactly (case-sensitive).
  std::optional<std::string_view> lookupPattern(std::string_view ch) const;
  // The received text at a tree index; none for 0, 1, >= kDecodeEntries and empty entries.
  std::optional<std::string_view> decodeIndex(int index) const;
  std::span<const MorseRow, kRows> rows() const { return rows_; }

 private:
  std::array<MorseRow, kRows> rows_;
  std::array<std::string_view, kDecodeEntries> decode_;
};

// Tree index arithmetic: a sequence starts at 1 and each element doubles it, adding 1 for a
// dash. These work on sequences of up to 62 elements.
namespace morse_index {
// The index of a dot/dash string ('.' and '-'); 0 for an empty or malformed string.
std::int64_t fromDotsDashes(std::string_view elements);
// The first k elements of an index of n elements.
constexpr std::int64_t prefix(std::int64_t index, int n, int k) {
  return index >> (n - k);
}
// Elements k .. n-1 of an index of n elements, as an index of their own.
constexpr std::int64_t remainder(std::int64_t index, int n, int k) {
  const std::int64_t scale = std::int64_t{1} << (n - k);
  return index - (prefix(index, n, k) * scale) + scale;
}
}  // namespace morse_index

}  // namespace sparkwheel

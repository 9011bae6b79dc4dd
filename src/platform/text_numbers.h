// Numbers in the texts the program reads and writes: settings slots, option digits, time
// stamps. One parser, so "12x", " 12" and "" are refused the same way everywhere.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace sparkwheel::platform {

// A whole signed decimal number and nothing else; none for empty text, any other character
// or a value outside int.
inline std::optional<int> parseDecimal(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "07" for 7; the last two digits of a larger number.
inline std::string twoDigits(int value) {
  const int v = ((value % 100) + 100) % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace sparkwheel::platform

// Numbers as the programs take them on their command lines: the whole text must be the
// number, in the C locale whatever the user's (a comma is never a decimal point here).
#pragma once

#include <charconv>
#include <cmath>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace sparkwheel::cli {

inline std::optional<int> parseWholeNumber(const std::string& s) {
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A finite decimal number ("12", "0.5", "-3e2").
inline std::optional<double> parseDecimal(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (!in || !in.eof() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace sparkwheel::cli

#include "loglinks/qso_rules.h"

#include <algorithm>

namespace sparkwheel {

namespace {

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The letters that stand in for digits, replaced in this order.
std::string replaceCutDigits(std::string s) {
  for (const auto& [from, to] : {std::pair{'O', '0'}, {'A', '1'}, {'T', '0'}, {'N', '9'}})
    std::replace(s.begin(), s.end(), from, to);
  return s;
}

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isContinuation(text[i]) && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::optional<std::string> qthCode(std::string_view qth) {
  const std::size_t n = characterCount(qth);
  if (n < 4 || n > 7) return std::nullopt;
  std::string u(qth);
  std::transform(u.begin(), u.end(), u.begin(), upper);
  // A code is digits with at most a letter: a QTH with other characters is never one, so the
  // byte positions below are character positions whenever they matter.
  if (n == 7 && u.size() == 7 && u[5] == '/' && u[6] >= 'A' && u[6] <= 'Z') {
    const std::string h = replaceCutDigits(u.substr(0, 5));
    if (allDigits(h)) return h + u[6];
  }
  const std::string replaced = replaceCutDigits(u);
  if (allDigits(replaced)) return replaced;
  return std::nullopt;
}

std::string reportWithNines(std::string_view report) {
  std::string out(report);
  std::replace(out.begin(), out.end(), 'N', '9');
  return out;
}

bool isDomesticCall(std::string_view call) {
  if (call.size() < 2) return false;
  const std::string_view p = call.substr(0, 2);
  return (p >= "JA" && p <= "JS") || (p >= "7J" && p <= "7N") || (p >= "8J" && p <= "8N");
}

}  // namespace sparkwheel

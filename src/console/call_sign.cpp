#include "console/call_sign.h"

#include <algorithm>
#include <string_view>

namespace sparkwheel {

namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// First characters that make a three-character prefix ("JA1", "7K1", "2E0").
constexpr std::string_view kThreeFirst = "23456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// First characters of a letter-digit-digit prefix ("A71", "E21", "S79").
constexpr std::string_view kLetterDigitDigitFirst = "ACDEHJLPSTVYZ";
// First characters that make a two-character prefix ("K1", "W1", "G3").
constexpr std::string_view kTwoFirst = "BFGIKMNRW2";

bool in(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

bool isDigit(char c) {
  return in(kDigits, c);
}

bool twoCharacterPrefix(std::string_view p) {
  return in(kTwoFirst, p[0]);
}

// A first character that cannot start a three-character prefix ("1K1") leaves the last two
// to the two-character test, and the prefix is shortened to them.
bool threeCharacterPrefix(std::string_view& p) {
  if (isDigit(p[1])) return in(kLetterDigitDigitFirst, p[0]);
  if (!in(kLetters, p[1])) return false;
  if (in(kThreeFirst, p[0])) return true;
  p.remove_prefix(1);
  return twoCharacterPrefix(p);
}

// The suffix after the prefix's digit: at most three characters, and a portable "/digit"
// (a call area) kept while "/P", "/MM" and the like are dropped.
std::string shortenTail(std::string_view tail) {
  const std::size_t m = std::min<std::size_t>(tail.size(), 3);
  const std::size_t k = tail.find('/');
  if (k == std::string_view::npos) return std::string(tail.substr(0, m));
  const std::size_t j = k > 3 ? 3 : k;
  // A "/" as the last character has nothing after it to keep.
  if (j + 1 < tail.size() && isDigit(tail[j + 1])) return std::string(tail.substr(0, j + 2));
  return std::string(tail.substr(0, j));
}

}  // namespace

bool recognizeCallSign(std::string& word) {
  if (word.empty()) return false;
  std::erase(word, ' ');
  const std::string_view w = word;
  const std::size_t n = w.size();

  // The prefix ends at the last digit that is not a portable area ("/3").
  std::size_t i = n;
  for (std::size_t j = n; j-- > 0;) {
    if (isDigit(w[j]) && (j == 0 || w[j - 1] != '/')) {
      i = j;
      break;
    }
  }
  if (i == n) return false;
  const std::string_view head = w.substr(0, i + 1);
  const std::string_view tail = w.substr(i + 1);
  if (tail.empty() || head.size() < 2) return false;

  // "DE" in front of the call tells where its prefix starts.
  std::string_view prefix;
  bool threeRule = true;
  if (head.size() >= 5) {
    const std::string_view h5 = head.substr(head.size() - 5);
    if (h5.starts_with("DE")) {
      prefix = head.substr(head.size() - 3);
    } else if (h5.substr(1, 2) == "DE") {
      prefix = head.substr(head.size() - 2);
      threeRule = false;
    } else {
      prefix = head.substr(head.size() - 3);
    }
  } else if (head.size() == 4) {
    if (head.starts_with("DE")) {
      prefix = head.substr(2);
      threeRule = false;
    } else {
      prefix = head.substr(1);
    }
  } else {
    prefix = head;
    threeRule = head.size() == 3;
  }
  if (!(threeRule ? threeCharacterPrefix(prefix) : twoCharacterPrefix(prefix))) return false;

  word = std::string(prefix) + shortenTail(tail);
  return true;
}

}  // namespace sparkwheel

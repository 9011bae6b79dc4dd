/*
 * Holds the Morse vocabulary as literals and builds the receive table from it. The constructor
 * fills that table with a marker for empty places, then enters each sign at the index of its dots
 * and dashes, and last the run-together groups, whose indices come from the signs' own patterns.
 * Sending searches the rows by character; receiving goes straight to an index. The returned views
 * point at literals, so they stay valid for the whole run.
 */
#include "receive/morse_table.h"

#include <cassert>

namespace sparkwheel {

namespace {

// Separate from kSigns: a character added here can be sent but is not decoded until it has an
// entry there. The row count must match kRows, as missing rows would be filled with empty ones.
constexpr std::array<MorseRow, MorseTables::kRows> kSendRows{{
    {"1", "1434343432"},
    {"2", "1414343432"},
    {"3", "1414143432"},
    {"4", "1414141432"},
    {"5", "1414141412"},
    {"6", "3414141412"},
    {"7", "3434141412"},
    {"8", "3434341412"},
    {"9", "3434343412"},
    {"0", "3434343432"},
    {"?", "141434341412"},
    {"/", "3414143412"},
    {"=", "3414141432"},
    {"+", "1434143412"},
    {"[", "34143403412"},
    {"@", "143434143412"},
    {"^", "141414341432"},
    {")", "341434341432"},
    {".", "143414341432"},
    {",", "343414143432"},
    {":", "343434141412"},
    {" ", "6"},
    {"]", "341414140341432"},
    {"'", "143434343412"},
    {"-", "341414141432"},
    {"(", "3414343412"},
    {"*", "1414141414141412"},
    {"!", "14141414514512"},
    {"A", "1432"},
    {"B", "34141412"},
    {"C", "34143412"},
    {"D", "341412"},
    {"E", "12"},
    {"F", "14143412"},
    {"G", "343412"},
    {"H", "14141412"},
    {"I", "1412"},
    {"J", "14343432"},
    {"K", "341432"},
    {"L", "14341412"},
    {"M", "3432"},
    {"N", "3412"},
    {"O", "343432"},
    {"P", "14343412"},
    {"Q", "34341432"},
    {"R", "143412"},
    {"S", "141412"},
    {"T", "32"},
    {"U", "141432"},
    {"V", "14141432"},
    {"W", "143432"},
    {"X", "34141432"},
    {"Y", "34143432"},
    {"Z", "34341412"},
    {"\"", "143414143412"},
    {"~", "1434141412"},
}};

// Compared by content, so no receive entry may have "*" as its text; it would read as empty.
constexpr std::string_view kNoEntry = "*";

struct Entry {
  std::string_view elements;  // dots and dashes
  std::string_view text;
};

// Letters, digits and signs at their own patterns; "? " and ". " carry a trailing space so
// a sentence end reads as one.
constexpr Entry kSigns[] = {
    {".-", "A"},
    {"-...", "B"},
    {"-.-.", "C"},
    {"-..", "D"},
    {".", "E"},
    {"..-.", "F"},
    {"--.", "G"},
    {"....", "H"},
    {"..", "I"},
    {".---", "J"},
    {"-.-", "K"},
    {".-..", "L"},
    {"--", "M"},
    {"-.", "N"},
    {"---", "O"},
    {".--.", "P"},
    {"--.-", "Q"},
    {".-.", "R"},
    {"...", "S"},
    {"-", "T"},
    {"..-", "U"},
    {"...-", "V"},
    {".--", "W"},
    {"-..-", "X"},
    {"-.--", "Y"},
    {"--..", "Z"},
    {".----", "1"},
    {"..---", "2"},
    {"...--", "3"},
    {"....-", "4"},
    {".....", "5"},
    {"-....", "6"},
    {"--...", "7"},
    {"---..", "8"},
    {"----.", "9"},
    {"-----", "0"},
    {".-.-.", "+"},
    {"-...-", "="},
    {"-..-.", "/"},
    {"-.--.", "("},
    {"...-.-", "^"},
    {"..--..", "? "},
    {".-..-.", "\""},
    {".-.-.-", ". "},
    {".--.-.", "@"},
    {"-....-", "-"},
    {"-.--.-", ")"},
    {"--..--", ","},
    {"---...", ":"},
    {"-...-.-", "]"},
    {"...-..-", "SAN"},
    // Groups keyed with one dot more than their letters spell.
    {"-.-....", "KS"},
    {"--.-....", "TKS"},
    {".........", "HH"},
};

// Groups that arrive run together; each stands at the pattern its characters spell without
// letter gaps.
constexpr std::string_view kRunTogether[] = {
    "IM", "UA", "JE",  "HM",  "SO",  "UR",  "AL",  "JI",  "JA", "KS", "A5", "A3", "A2", "RX", "RZ",
    "A1", "JS", "JR",  "JW",  "YR",  "QS",  "QR",  "OP",  "FB", "JH", "JV", "JF", "JL", "JP", "JJ",
    "CQ", "W?", "JAR", "JA5", "JA4", "JA3", "JA2", "JA1", "15", "14", "13", "12", "11", "25", "24",
    "23", "22", "21",  "35",  "34",  "33",  "32",  "31",  "45", "44", "43", "42", "57", "58", "59",
    "50", "66", "67",  "68",  "69",  "60",  "76",  "77",  "78", "79", "70", "86", "87", "88", "89",
    "80", "96", "97",  "98",  "99",  "90",  "05",  "04",  "03", "02", "01",
};

// The dots and dashes of one letter, digit or "?" as the groups spell them.
constexpr std::string_view elementsOf(char c) {
  for (const Entry& e : kSigns) {
    // Entries with longer texts are passed over, so a group can be spelled only from single
    // characters and "?".
    if (e.text.size() == 1 && e.text[0] == c) return e.elements;
    // The question mark is stored with a trailing space, and "W?" could not be spelled without
    // this case.
    if (c == '?' && e.text == "? ") return e.elements;
  }
  // An unknown character adds no elements, so its group would land at the index of its other
  // characters.
  return {};
}

}  // namespace

std::int64_t morse_index::fromDotsDashes(std::string_view elements) {
  // The leading 1 and 62 elements fill 63 bits, the most a signed 64-bit index can hold.
  if (elements.empty() || elements.size() > 62) return 0;
  // The leading 1 records the length, which keeps "." (2) apart from ".." (4). "-.-." runs 1, 3,
  // 6, 13, 26.
  std::int64_t index = 1;
  for (char c : elements) {
    if (c != '.' && c != '-') return 0;
    index = index * 2 + (c == '-' ? 1 : 0);
  }
  return index;
}

MorseTables::MorseTables() : rows_(kSendRows) {
  // Must come before the entries, since decodeIndex knows an unused place only by this marker.
  decode_.fill(kNoEntry);
  for (const Entry& e : kSigns) {
    const auto index = morse_index::fromDotsDashes(e.elements);
    assert(index >= 2 && index < kDecodeEntries);
    decode_[static_cast<std::size_t>(index)] = e.text;
  }
  for (std::string_view group : kRunTogether) {
    // Set once per group, not per letter, so the patterns join: "JE" becomes ".---." and runs 1,
    // 2, 5, 11, 23, 46.
    std::int64_t index = 1;
    for (char c : group) {
      for (char element : elementsOf(c)) index = index * 2 + (element == '-' ? 1 : 0);
    }
    // "JA1" has the highest index, 2991, and so sets the table's size. A longer group needs a
    // larger kDecodeEntries, and this check is gone in builds with NDEBUG.
    assert(index >= 2 && index < kDecodeEntries);
    decode_[static_cast<std::size_t>(index)] = group;
  }
}

std::optional<std::string_view> MorseTables::lookupPattern(std::string_view ch) const {
  for (const MorseRow& row : rows_) {
    if (row.character == ch) return row.pattern;
  }
  return std::nullopt;
}

std::optional<std::string_view> MorseTables::decodeIndex(int index) const {
  // Tested before the cast, which would turn a negative index into a huge one. 0 is what a
  // malformed string gives, and 1 is the start before any element.
  if (index < 2 || index >= kDecodeEntries) return std::nullopt;
  const std::string_view text = decode_[static_cast<std::size_t>(index)];
  if (text == kNoEntry) return std::nullopt;
  return text;
}

}  // namespace sparkwheel

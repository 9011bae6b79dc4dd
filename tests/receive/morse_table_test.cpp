/*
 * Checks the receive and send tables for Morse code against each other and against fixed
 * expectations. A string of dots and dashes becomes an index, a leading 1 followed by 0 for a dot
 * and 1 for a dash, and that index looks up the received text. Send patterns are digit strings,
 * which the tests turn back into dots and dashes to decode them. Fixed totals catch entries that
 * no individual check names, so adding or removing a table entry means changing those totals too.
 * The tests share no state and can run in any order.
 */
#include "receive/morse_table.h"

#include <gtest/gtest.h>

#include <string>

namespace sparkwheel {
namespace {

struct DecodeCase {
  std::string elements;  // dots and dashes
  const char* text;      // nullptr: no entry
};

class DecodeByPattern : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeByPattern, GivesTheTableText) {
  const MorseTables tables;
  const auto& c = GetParam();
  const auto index = static_cast<int>(morse_index::fromDotsDashes(c.elements));
  const auto text = tables.decodeIndex(index);
  if (c.text == nullptr) {
    // On failure, value_or lets the message show which text was found where none was expected.
    EXPECT_FALSE(text.has_value()) << c.elements << " -> " << text.value_or("");
  } else {
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(text.has_value()) << c.elements;
    EXPECT_EQ(*text, c.text) << c.elements;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DecodeByPattern,
    ::testing::Values(
        DecodeCase{".", "E"}, DecodeCase{"-", "T"}, DecodeCase{"-.--", "Y"},
        DecodeCase{"-----", "0"}, DecodeCase{"..--..", "? "}, DecodeCase{".-.-.-", ". "},
        DecodeCase{".-..-.", "\""}, DecodeCase{"-...-.-", "]"}, DecodeCase{"...-..-", "SAN"},
        DecodeCase{"-.-.--.-", "CQ"}, DecodeCase{".--..--..", "W?"}, DecodeCase{".---.-.-.", "JAR"},
        DecodeCase{".---.-.----", "JA1"}, DecodeCase{".---.-.....", "JA5"},
        DecodeCase{"-.-...", "KS"}, DecodeCase{"-.-....", "KS"}, DecodeCase{"--.-....", "TKS"},
        DecodeCase{".........", "HH"}, DecodeCase{".----.....", "15"},
        DecodeCase{"-----.----", "01"}, DecodeCase{".....--...", "57"},
        // No entry: eight dots, ten dots ("55" is not a group), ".-..." ("~" is send-only),
        // ".----." ("'" is send-only) and a 12-element code beyond the table.
        DecodeCase{"........", nullptr}, DecodeCase{"..........", nullptr},
        DecodeCase{".-...", nullptr}, DecodeCase{".----.", nullptr},
        DecodeCase{"------------", nullptr}));

TEST(MorseTables, DecodeIndexBoundsAndShortCodes) {
  const MorseTables tables;
  // 0 is what a malformed code gives, 1 is the bare leading bit with no elements, and 4095 is
  // eleven dashes. Negative and far too large values must give no text rather than read outside
  // the table.
  for (int index : {-1, 0, 1, 2992, 2993, 4095, 1 << 20}) {
    EXPECT_FALSE(tables.decodeIndex(index).has_value()) << index;
  }
  // .---.-.---- is binary 101110101111 with its leading 1, which is 2991. The two indices after it
  // are among those expected to be empty above.
  EXPECT_EQ(tables.decodeIndex(2991).value_or(""), "JA1");
  // Splitting relies on every one- and two-element code having an entry.
  for (int index = 2; index <= 7; ++index) {
    EXPECT_TRUE(tables.decodeIndex(index).has_value()) << index;
  }
  // 256 is the leading 1 followed by eight zeros, so eight dots.
  EXPECT_EQ(tables.decodeIndex(256), std::nullopt);
}

// Every sent sign that has a receive entry decodes back to itself: the two tables agree on
// the code of each character.
TEST(MorseTables, SendPatternsDecodeBackToTheirCharacter) {
  const MorseTables tables;
  int checked = 0;
  for (const MorseRow& row : tables.rows()) {
    std::string elements;
    // Cleared by a 0, 5 or 6 in the pattern. Dropping those digits can leave the code of another
    // sign: "[" and "(" both reduce to -.--., which decodes to "(". So only an unbroken send-only
    // sign is required to have no entry.
    bool singleSign = true;
    for (char digit : row.pattern) {
      if (digit == '1') elements += '.';
      if (digit == '3') elements += '-';
      if (digit == '0' || digit == '5' || digit == '6') singleSign = false;
    }
    const auto text = tables.decodeIndex(static_cast<int>(morse_index::fromDotsDashes(elements)));
    const std::string_view ch = row.character;
    // The exclusion goes by character, not by digit: "]" has a 0 in its pattern and still has to
    // decode to itself. The space leaves no elements at all, which gives index 0.
    if (ch == "'" || ch == "~" || ch == "*" || ch == "!" || ch == " " || ch == "[") {
      if (singleSign) {
        EXPECT_FALSE(text.has_value()) << "send-only sign " << ch;
      }
      continue;
    }
    ASSERT_TRUE(text.has_value()) << ch;
    // The receive texts of "?" and "." carry a trailing space that the send characters lack.
    const std::string expected = ch == "]"                  ? "]"
                                 : (ch == "?" || ch == ".") ? std::string(ch) + " "
                                                            : std::string(ch);
    EXPECT_EQ(*text, expected) << ch;
    ++checked;
  }
  // 56 rows less the six skipped characters leave 50. Without this count, a row lost from the
  // table would go unnoticed here.
  EXPECT_EQ(checked, 26 + 10 + 14);  // letters, digits and the signs with a receive entry
}

// Each run-together group stands at the code its characters spell without letter gaps, and
// nothing else has an entry beyond the letters, digits, signs and the three one-dot-more
// groups.
TEST(MorseTables, RunTogetherGroupsAndNothingElse) {
  const MorseTables tables;
  // Runs parallel to codes: the position of a character here is the position of its code there, so
  // both must change together. Each character used in a group must also occur here, because the
  // result of find is used as an index unchecked.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890?";
  const char* codes[] = {".-",    "-...",  "-.-.",  "-..",   ".",     "..-.",  "--.",   "....",
                         "..",    ".---",  "-.-",   ".-..",  "--",    "-.",    "---",   ".--.",
                         "--.-",  ".-.",   "...",   "-",     "..-",   "...-",  ".--",   "-..-",
                         "-.--",  "--..",  ".----", "..---", "...--", "....-", ".....", "-....",
                         "--...", "---..", "----.", "-----", "..--.."};
  const char* groups[] = {"IM",  "UA",  "JE",  "HM",  "SO",  "UR", "AL", "JI", "JA", "KS", "A5",
                          "A3",  "A2",  "RX",  "RZ",  "A1",  "JS", "JR", "JW", "YR", "QS", "QR",
                          "OP",  "FB",  "JH",  "JV",  "JF",  "JL", "JP", "JJ", "CQ", "W?", "JAR",
                          "JA5", "JA4", "JA3", "JA2", "JA1", "15", "14", "13", "12", "11", "25",
                          "24",  "23",  "22",  "21",  "35",  "34", "33", "32", "31", "45", "44",
                          "43",  "42",  "57",  "58",  "59",  "50", "66", "67", "68", "69", "60",
                          "76",  "77",  "78",  "79",  "70",  "86", "87", "88", "89", "80", "96",
                          "97",  "98",  "99",  "90",  "05",  "04", "03", "02", "01"};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const std::string own = letters[i] == '?' ? "? " : std::string(1, letters[i]);
    const auto index = static_cast<int>(morse_index::fromDotsDashes(codes[i]));
    EXPECT_EQ(tables.decodeIndex(index).value_or("none"), own) << codes[i];
  }
  for (const std::string group : groups) {
    std::string elements;
    // For "15" this joins .---- and ..... into .----....., with nothing to mark where one
    // character ends.
    for (char c : group) elements += codes[letters.find(c)];
    const auto index = static_cast<int>(morse_index::fromDotsDashes(elements));
    EXPECT_EQ(tables.decodeIndex(index).value_or("none"), group) << elements;
  }
  int entries = 0;
  for (int index = 0; index < MorseTables::kDecodeEntries; ++index) {
    if (tables.decodeIndex(index)) ++entries;
  }
  // 36 letters and digits, 15 signs (the 14 that decode back from their send patterns, and SAN),
  // the 3 groups with an extra dot, and the 86 groups listed above, 140 in all.
  EXPECT_EQ(entries, 36 + 15 + 3 + 38 + 48);
}

// A lookup needs the whole character as stored: lower case is not folded, and neither an empty
// string nor two characters together find a row.
TEST(MorseTables, LookupPatternIsExactAndCaseSensitive) {
  const MorseTables tables;
  struct Case {
    const char* ch;
    const char* pattern;
  } cases[] = {
      {"E", "12"},
      {" ", "6"},
      {"[", "34143403412"},
      {"(", "3414343412"},
      {"]", "341414140341432"},
      {"\"", "143414143412"},
      {"!", "14141414514512"},
      // Send-only signs: ' is .----., ~ is .-..., * is eight dots.
      {"'", "143434343412"},
      {"~", "1434141412"},
      {"*", "1414141414141412"},
      {"a", nullptr},
      {"", nullptr},
      {"AB", nullptr},
      {"\\", nullptr},
      {"#", nullptr},
  };
  for (const auto& c : cases) {
    const auto pattern = tables.lookupPattern(c.ch);
    if (c.pattern == nullptr) {
      EXPECT_FALSE(pattern.has_value()) << c.ch;
    } else {
      EXPECT_EQ(pattern.value_or("none"), c.pattern) << c.ch;
    }
  }
  // An ASSERT, so that front and back are not called on an empty table. The two checks after it
  // fix the order of the rows at both ends.
  ASSERT_EQ(tables.rows().size(), 56u);
  EXPECT_EQ(tables.rows().front().character, "1");
  EXPECT_EQ(tables.rows().back().character, "~");
}

// Every pattern keys elements separated by gaps and ends the character.
TEST(MorseTables, PatternsAreWellFormed) {
  const MorseTables tables;
  for (const MorseRow& row : tables.rows()) {
    const std::string_view p = row.pattern;
    if (row.character == " ") {
      EXPECT_EQ(p, "6");
      continue;
    }
    // Calling back on an empty view is undefined, so an empty pattern has to stop the test here.
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), '2') << row.character;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i] == '1' || p[i] == '3') {
        // Guards the read of p[i + 1]. An element must be followed by 4 or 2, so "13" would fail,
        // as its two elements have no gap between them.
        ASSERT_LT(i + 1, p.size()) << row.character;
        EXPECT_TRUE(p[i + 1] == '4' || p[i + 1] == '2') << row.character << " at " << i;
      }
    }
  }
}

TEST(MorseIndex, PrefixAndRemainderSplitASequence) {
  // .-.. (L) = 20: its first two elements are A (5), the last two I (4).
  EXPECT_EQ(morse_index::fromDotsDashes(".-.."), 20);
  EXPECT_EQ(morse_index::prefix(20, 4, 2), 5);
  EXPECT_EQ(morse_index::remainder(20, 4, 2), 4);
  // -.-.--.- (CQ): C then Q.
  const auto cq = morse_index::fromDotsDashes("-.-.--.-");
  EXPECT_EQ(morse_index::prefix(cq, 8, 4), morse_index::fromDotsDashes("-.-."));
  // CQ is 110101101 in binary, 429. Its upper bits 11010 are 26, C; the lower four, 1101, need a
  // new leading 1 to become 11101, 29, which is Q.
  EXPECT_EQ(morse_index::remainder(cq, 8, 4), morse_index::fromDotsDashes("--.-"));
  // 0 cannot be a real code, since each valid index carries the leading 1, and it has no table
  // entry either, so bad input decodes to nothing.
  for (const char* bad : {"", ".x-", "1"}) EXPECT_EQ(morse_index::fromDotsDashes(bad), 0) << bad;
}

}  // namespace
}  // namespace sparkwheel

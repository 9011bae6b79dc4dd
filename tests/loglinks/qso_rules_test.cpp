/*
 * Checks the text rules applied to contact data before it goes to a logging program: codes and cut
 * numbers in reports and locations, the home-country test for calls, character counts, and ASCII
 * conversion. The last test covers the tagged record built for Logger32. The functions are called
 * directly with literals, so no program or bus is involved.
 */
#include "loglinks/qso_rules.h"

#include <gtest/gtest.h>

#include "loglinks/ascii_bytes.h"
#include "loglinks/logger32_link.h"

namespace sparkwheel {
namespace {

// In "1ONT5" O and T become 0 and N becomes 9, giving 10905. A suffix letter loses its slash and
// is capitalised. Full-width digits are refused.
TEST(QthCode, DigitsWithCutNumbersAndASuffixLetterAreACodeAndOtherTextIsNot) {
  const struct {
    const char* qth;
    std::optional<std::string> code;
  } cases[] = {
      {"1ONT5", "10905"},        {"12345/B", "12345B"},
      {"12345/b", "12345B"},     {"1onT", "1090"},
      {"1001", "1001"},          {"1234567", "1234567"},
      {"TOKYO", std::nullopt},   {"Kyoto-shi", std::nullopt},
      {"123", std::nullopt},     {"12345678", std::nullopt},
      {"12X45/B", std::nullopt}, {"12345/1", std::nullopt},
      {"123456/", std::nullopt}, {"１２３４", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qthCode(c.qth), c.code) << c.qth;
}

TEST(QsoRules, ReportsTakeNinesAndCallsSortIntoDomesticAndForeign) {
  EXPECT_EQ(reportWithNines("5NN"), "599");
  EXPECT_EQ(reportWithNines("5NN FB"), "599 FB");
  EXPECT_EQ(reportWithNines(firstCharacters("599 5NN", 3)), "599");
  // The pairs JS/JT, 8N/8O and 7J/7I pin the edges of the accepted prefixes.
  const struct {
    const char* call;
    bool domestic;
  } calls[] = {{"JH1ABC", true}, {"JA1ABC", true}, {"JS3CGH", true}, {"JT1A", false},
               {"K1ABC", false}, {"8N3X", true},   {"8O1A", false},  {"7J1A", true},
               {"7I1A", false},  {"J", false},     {"ja1abc", false}};
  for (const auto& c : calls) EXPECT_EQ(isDomesticCall(c.call), c.domestic) << c.call;
}

TEST(QsoRules, CharactersAreCountedAsCodePoints) {
  // Three characters here, though UTF-8 stores them in nine bytes.
  EXPECT_EQ(characterCount("東京都"), 3u);
  EXPECT_EQ(firstCharacters("東京都", 2), "東京");
  EXPECT_EQ(firstCharacters("ab", 5), "ab");
}

TEST(AsciiBytes, OnlyPrintableAsciiConverts) {
  EXPECT_EQ(toAsciiBytes(" 599~"), " 599~");
  EXPECT_EQ(toAsciiBytes(""), "");
  for (const char* bad : {"5\t9", "JA1\x7f", "Ä", "太郎", "abc\r\n"})
    EXPECT_EQ(toAsciiBytes(bad), std::nullopt) << bad;
}

TEST(Logger32Record, HoldsTheNonEmptyFieldsInOrderWithTheirLengths) {
  // An empty field loses its tag as well.
  EXPECT_EQ(Logger32Link::qsoRecord("JA1ABC", "", "", "599", ""), "<CALL:6>JA1ABC<RST_SENT:3>599");
  EXPECT_EQ(Logger32Link::qsoRecord("K1ABC", "Bob", "Boston", "599", "579"),
            "<CALL:5>K1ABC<NAME:3>Bob<QTH:6>Boston<RST_SENT:3>599<RST_RCVD:3>579");
  EXPECT_EQ(Logger32Link::qsoRecord("", "", "", "", ""), "");
}

}  // namespace
}  // namespace sparkwheel

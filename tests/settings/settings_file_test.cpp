/*
 * Pins the byte layout of a settings file from both sides: the writer's output is compared with
 * hand-computed bytes, and parseSettingsBytes is fed files assembled string by string with the
 * support builders. A file is 82 counted strings, the begin marker, slots 1 to 80 and the end
 * marker, so stringIndex 1 is the begin marker and slot n is n + 1. Several failure tests first
 * put a known text in the slot array, because a parse that fails must leave the caller's array as
 * it was.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/settings_files.h"

namespace sparkwheel {
namespace {

using test::countPrefix;
using test::emptySettingsFile;
using test::kBegin;
using test::kEnd;
using test::narrowString;
using test::settingsFile;
using test::wideString;

const platform::AsciiCodePage kAscii;

// Gives two digits per byte with single spaces between, so k bytes take 3k - 1 characters. Without
// the cast to unsigned char, 0xFF would shift to a negative index where char is signed.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

// The count field widens when a length would collide with an escape value: 254 still fits one
// byte, 255 is FF and moves to two bytes, and 65534 is FFFE, which after an FF means a wide
// string, so it moves to four.
TEST(SettingsFileWrite, CountPrefixGrowsAtTheDocumentedLengths) {
  struct Case {
    std::size_t length;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {0, "FF FE FF 00"},
      {254, "FF FE FF FE"},
      {255, "FF FE FF FF FF 00"},
      {65533, "FF FE FF FF FD FF"},
      {65534, "FF FE FF FF FF FF FE FF 00 00"},
      {70000, "FF FE FF FF FF FF 70 11 01 00"},
  };
  for (const Case& c : cases) {
    std::u16string text(c.length, u'\u3042');
    // The last unit differs from the rest, so a text cut short or shifted shows in the final two
    // bytes.
    if (!text.empty()) text.back() = u'Z';
    std::string out;
    appendWideString(out, text);
    // Undoes hex(): "FF FE FF 00" has 11 characters, and (11 + 1) / 3 gives 4 bytes.
    const std::size_t prefixLength = (c.prefix.size() + 1) / 3;
    ASSERT_EQ(out.size(), prefixLength + 2 * c.length) << c.length;
    EXPECT_EQ(hex(out.substr(0, prefixLength)), c.prefix) << c.length;
    if (c.length > 0) {
      EXPECT_EQ(hex(out.substr(prefixLength, 2)), c.length == 1 ? "5A 00" : "42 30");
      EXPECT_EQ(hex(out.substr(out.size() - 2)), "5A 00") << c.length;
    }
  }
}

TEST(SettingsFileWrite, EmptyDocumentIsTheMarkersAndEightyEmptySlots) {
  SlotArray slots;
  slots[0] = u"index 0 is never written";
  const std::string file = serializeSettingsFile(slots);
  // Begin marker 4 + 2 * 28 = 60 bytes, 80 empty slots of 4 bytes = 320, end marker 4 + 2 * 27 =
  // 58. The end marker therefore starts at 380.
  EXPECT_EQ(file.size(), 438u);
  EXPECT_EQ(file, emptySettingsFile());
  EXPECT_EQ(hex(file.substr(0, 6)), "FF FE FF 1C 3C 00");
  EXPECT_EQ(hex(file.substr(380, 6)), "FF FE FF 1B 3C 00");
}

TEST(SettingsFileRead, AcceptsEveryWidthAndCountForm) {
  // Every string of the file, markers included, in one form at a time, then all forms mixed.
  struct Form {
    bool wide;
    int width;
  };
  const std::vector<Form> forms = {{true, 1},  {true, 2},  {true, 4},  {true, 8},
                                   {false, 1}, {false, 2}, {false, 4}, {false, 8}};
  auto encode = [](const Form& f, const std::u16string& s) {
    std::string narrow(s.begin(), s.end());  // ASCII only
    return f.wide ? wideString(s, f.width) : narrowString(narrow, f.width);
  };
  // Multiples of 7 carry text, so 7 gives "slot H" and its neighbours are empty. As 7 and 8 share
  // no factor, the mixed file below puts non-empty text in all eight forms.
  auto text = [](int n) { return n % 7 == 0 ? u"slot " + std::u16string(1, u'A' + n % 26) : u""; };
  SlotArray expected;
  for (int n = 1; n <= 80; ++n) expected[n] = text(n);

  for (const Form& f : forms) {
    const std::string file = settingsFile(
        encode(f, kBegin), [&](int n) { return encode(f, text(n)); }, encode(f, kEnd));
    SlotArray slots;
    const ParseResult r = parseSettingsBytes(file, kAscii, slots);
    EXPECT_EQ(r.status, ParseStatus::Ok) << f.wide << " " << f.width;
    EXPECT_EQ(slots, expected) << f.wide << " " << f.width;
  }
  const std::string mixed = settingsFile(
      encode(forms[5], kBegin), [&](int n) { return encode(forms[n % 8], text(n)); },
      encode(forms[3], kEnd));
  SlotArray slots;
  EXPECT_EQ(parseSettingsBytes(mixed, kAscii, slots).status, ParseStatus::Ok);
  EXPECT_EQ(slots, expected);
}

TEST(SettingsFileRead, WideTextIsKeptUnitForUnitAndWrittenBackIdentically) {
  SlotArray slots;
  slots[1] = u"CQ CQ DE <MyCall>\r\n";
  slots[2] = std::u16string{0xD800, u'x', 0xDFFF, 0x0000, 0xFFFF, 0xFFFE};  // lone surrogates, NUL
  slots[3] = std::u16string{0xD83D, 0xDCFB};                                // a pair
  slots[53] = u"reserved text survives";
  // 300 units is past 254, so this slot makes the round trip with a two-byte count.
  slots[80] = std::u16string(300, u'\u30A2');
  const std::string file = serializeSettingsFile(slots);
  SlotArray read;
  ASSERT_EQ(parseSettingsBytes(file, kAscii, read).status, ParseStatus::Ok);
  EXPECT_EQ(read, slots);
  EXPECT_EQ(serializeSettingsFile(read), file);
}

// Length, letter case and digits all count. The narrow form as such is no reason to refuse: a
// narrow kBegin passes in the width test, so the last entry fails for its 106.
TEST(SettingsFileRead, RejectsAnyFirstStringButTheExactBeginMarker) {
  const std::vector<std::string> firsts = {
      wideString(kBegin + u" "),
      wideString(u"<<## sparkwheel 107data ##>>"),
      wideString(u"<<## SPARKWHEEL 107DATA ##>>"),
      wideString(kEnd),
      wideString(u""),
      narrowString("<<## Sparkwheel 106data ##>>"),
  };
  for (const std::string& first : firsts) {
    const std::string file = settingsFile(
        first, [](int) { return wideString(u"x"); }, wideString(kEnd));
    SlotArray slots;
    slots[5] = u"before";
    const ParseResult r = parseSettingsBytes(file, kAscii, slots);
    EXPECT_EQ(r.status, ParseStatus::MarkerRejected) << hex(first.substr(0, 8));
    EXPECT_EQ(r.stringIndex, 1);
    EXPECT_EQ(slots[5], u"before");
  }
}

TEST(SettingsFileRead, EndMarkerMustBeThereButItsTextIsNotChecked) {
  auto slots8 = [](int) { return wideString(u"v"); };
  SlotArray slots;
  // Complete slots, no end marker: a short file.
  ParseResult r =
      parseSettingsBytes(settingsFile(wideString(kBegin), slots8, std::string()), kAscii, slots);
  EXPECT_EQ(r.status, ParseStatus::Truncated);
  // 1 begin marker + 80 slots + 1: the string that was expected next.
  EXPECT_EQ(r.stringIndex, 82);
  EXPECT_TRUE(slots[1].empty());

  // Any string in its place is accepted, and whatever follows it is never read.
  r = parseSettingsBytes(
      settingsFile(wideString(kBegin), slots8, narrowString("not the end marker") + "\xFF\x01junk"),
      kAscii, slots);
  EXPECT_EQ(r.status, ParseStatus::Ok);
  EXPECT_EQ(slots[80], u"v");
}

TEST(SettingsFileRead, CountsBeyondTheFileAreDamageNotAllocations) {
  struct Case {
    const char* what;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"narrow 8-bit", countPrefix(false, 200, 1)},
      {"narrow 16-bit", countPrefix(false, 0xFFFD, 2)},  // FFFE would mean "wide"
      {"narrow 32-bit", countPrefix(false, 0xFFFFFFFE, 4)},
      {"narrow 64-bit max", countPrefix(false, ~0ull, 8)},
      {"wide 8-bit", countPrefix(true, 200, 1)},
      {"wide 32-bit", countPrefix(true, 0x7FFFFFFF, 4)},
      // 2^63 characters would be 2^64 bytes: the byte count must not wrap to something small.
      {"wide 64-bit wraps", countPrefix(true, 1ull << 63, 8)},
      {"wide 64-bit max", countPrefix(true, ~0ull, 8)},
  };
  for (const Case& c : cases) {
    // The bad prefix stands where slot 1 belongs, hence string index 2, and exactly 100 bytes
    // follow it. Even the smallest count, 200, asks for more than that.
    const std::string file = wideString(kBegin) + c.prefix + std::string(100, 'A');
    SlotArray slots;
    slots[1] = u"kept";
    const ParseResult r = parseSettingsBytes(file, kAscii, slots);
    EXPECT_EQ(r.status, ParseStatus::Damaged) << c.what;
    EXPECT_EQ(r.stringIndex, 2) << c.what;
    EXPECT_EQ(r.bytesLeft, 100u) << c.what;
    EXPECT_EQ(slots[1], u"kept") << c.what;
  }
}

TEST(SettingsFileRead, EveryCutOfAFileFailsAtTheStringItFallsIn) {
  // Strings in several forms, so the cut lands inside each kind of prefix and text.
  std::vector<std::string> strings = {wideString(kBegin)};
  for (int n = 1; n <= 80; ++n) {
    switch (n % 4) {
      case 0:
        strings.push_back(wideString(u""));
        break;
      case 1:
        strings.push_back(wideString(u"abc", 2));
        break;
      case 2:
        strings.push_back(narrowString("de", 4));
        break;
      default:
        strings.push_back(narrowString("f", 8));
        break;
    }
  }
  strings.push_back(wideString(kEnd));
  std::string file;
  std::vector<std::size_t> ends;
  std::vector<std::size_t> prefixLengths;
  for (const std::string& s : strings) {
    file += s;
    ends.push_back(file.size());
  }
  // Text bytes follow the switch above: three wide units are 6 bytes, "de" is 2, "f" is 1. The
  // remainder of each string is its prefix.
  for (int i = 0; i < 82; ++i) {
    const std::size_t textBytes = i == 0 || i == 81 ? 2 * (i == 0 ? kBegin : kEnd).size()
                                  : i % 4 == 1      ? 6
                                  : i % 4 == 2      ? 2
                                  : i % 4 == 3      ? 1
                                                    : 0;
    prefixLengths.push_back(strings[i].size() - textBytes);
  }
  SlotArray ok;
  ASSERT_EQ(parseSettingsBytes(file, kAscii, ok).status, ParseStatus::Ok);

  // A cut inside a prefix leaves the count unreadable, which is Truncated; a whole count with text
  // missing is Damaged. Slot 1 starts at 60 with a 6-byte prefix and 6 bytes of text: cuts 60 to
  // 65 are Truncated, 66 to 71 Damaged, and 72 already belongs to slot 2.
  for (std::size_t cut = 1; cut < file.size(); ++cut) {
    int index = 0;
    while (ends[index] <= cut) ++index;
    const std::size_t start = index == 0 ? 0 : ends[index - 1];
    const bool inPrefix = cut - start < prefixLengths[index];
    SlotArray slots;
    slots[1] = u"kept";
    const ParseResult r = parseSettingsBytes(std::string_view(file).substr(0, cut), kAscii, slots);
    ASSERT_EQ(r.status, inPrefix ? ParseStatus::Truncated : ParseStatus::Damaged) << cut;
    ASSERT_EQ(r.stringIndex, index + 1) << cut;
    ASSERT_EQ(slots[1], u"kept") << cut;
  }
  SlotArray slots;
  EXPECT_EQ(parseSettingsBytes(std::string_view(), kAscii, slots).status, ParseStatus::Empty);
}

}  // namespace
}  // namespace sparkwheel

/*
 * Packs characters into one-byte Morse codes and builds the command reports that suit a keyer's
 * version. The dot-and-dash tables pass through encodeMorse once, into a 256-entry lookup that
 * morseCodeForChar then reads. The command functions take a version number as keyerVersionFrom
 * derives it; where a version has no form of its own they return either nullopt or a report
 * numbered kNone. Speeds and tones are not range-checked here, so callers must pass values already
 * within limits.
 */
#include "kyrolink/keyer_protocol.h"

#include <cmath>

namespace kyrolink {

namespace {

struct CharCode {
  std::uint8_t character;
  const char* elements;
};

// Half-width katakana as single bytes of code page 932, keyed in Wabun.
constexpr CharCode kKatakana[] = {
    {0xB1, "--.--"}, {0xB2, ".-"},    {0xB3, "..-"},   {0xB4, "-.---"}, {0xB5, ".-..."},
    {0xB6, ".-.."},  {0xB7, "-.-.."}, {0xB8, "...-"},  {0xB9, "-.--"},  {0xBA, "----"},
    {0xBB, "-.-.-"}, {0xBC, "--.-."}, {0xBD, "---.-"}, {0xBE, ".---."}, {0xBF, "---."},
    {0xC0, "-."},    {0xC1, "..-."},  {0xC2, ".--."},  {0xC3, ".-.--"}, {0xC4, "..-.."},
    {0xC5, ".-."},   {0xC6, "-.-."},  {0xC7, "...."},  {0xC8, "--.-"},  {0xC9, "..--"},
    {0xCA, "-..."},  {0xCB, "--..-"}, {0xCC, "--.."},  {0xCD, "."},     {0xCE, "-.."},
    {0xCF, "-..-"},  {0xD0, "..-.-"}, {0xD1, "-"},     {0xD2, "-...-"}, {0xD3, "-..-."},
    {0xD4, ".--"},   {0xD5, "-..--"}, {0xD6, "--"},    {0xD7, "..."},   {0xD8, "--."},
    {0xD9, "-.--."}, {0xDA, "---"},   {0xDB, ".-.-"},  {0xDC, "-.-"},   {0xA6, ".---"},
    {0xDD, ".-.-."}, {0xB0, ".--.-"}, {0xDE, ".."},    {0xDF, "..--."}, {0xA3, ".-.-.."},
};

constexpr CharCode kLatin[] = {
    {'A', ".-"},      {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},
    {'F', "..-."},    {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},
    {'K', "-.-"},     {'L', ".-.."},   {'M', "--"},     {'N', "-."},     {'O', "---"},
    {'P', ".--."},    {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},    {'T', "-"},
    {'U', "..-"},     {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},   {'Y', "-.--"},
    {'Z', "--.."},    {'0', "-----"},  {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"},   {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},
    {'9', "----."},   {'.', ".-.-.-"}, {',', "--..--"}, {'/', "-..-."},  {'"', ".-..-."},
    {'\'', ".----."}, {'?', "..--.."}, {'-', "-....-"}, {'(', "-.--."},  {')', "-.--.-"},
    {':', "---..."},  {'+', ".-.-."},  {'=', "-...-"},  {'@', ".--.-."}, {' ', ""},
};

struct CodeTable {
  std::array<std::uint8_t, 256> code{};
  std::array<bool, 256> present{};
};

CodeTable buildTable() {
  CodeTable table;
  auto add = [&table](std::uint8_t character, const char* elements) {
    if (auto code = encodeMorse(elements)) {
      table.code[character] = *code;
      table.present[character] = true;
    }
  };
  for (const auto& entry : kLatin) {
    add(entry.character, entry.elements);
    // Small letters share the capital's code, so 'a' and 'A' both give 0x60.
    if (entry.character >= 'A' && entry.character <= 'Z') {
      add(static_cast<std::uint8_t>(entry.character - 'A' + 'a'), entry.elements);
    }
  }
  for (const auto& entry : kKatakana) add(entry.character, entry.elements);
  return table;
}

// A plain range test also takes bytes above 127, which are negative where char is signed;
// std::isdigit is undefined for those.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

KeyerCommand makeCommand(std::uint8_t number, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                         std::uint8_t b5, std::uint8_t b6, std::uint8_t b7) {
  return KeyerCommand{0, number, b2, b3, b4, b5, b6, b7};
}

// Adding 0.5 before floor rounds to the nearest whole number: 600 / 32 is 18.75 and gives 19. wpm
// must be at least 3, as 2 would give 300, more than a byte holds.
std::uint8_t speedValue(int wpm) {
  return static_cast<std::uint8_t>(std::floor(600.0 / wpm + 0.5));
}

std::optional<std::uint8_t> encodeMorse(std::string_view elements) {
  if (elements.size() > 7) return std::nullopt;
  // bit moves down one place per element, so seven elements still leave 0x01 for the end marker.
  // For ".-" the dot leaves 0x80 clear, the dash sets 0x40 and the marker lands on 0x20, giving
  // 0x60.
  unsigned code = 0;
  unsigned bit = 0x80;
  for (char element : elements) {
    if (element == '-') {
      code |= bit;
    } else if (element != '.') {
      return std::nullopt;
    }
    bit >>= 1;
  }
  code |= bit;  // the end marker
  return static_cast<std::uint8_t>(code);
}

std::optional<std::uint8_t> morseCodeForChar(std::uint8_t character) {
  // Built on the first call, once even if several threads arrive together; afterwards the table is
  // only read, so lookups need no lock.
  static const CodeTable table = buildTable();
  if (!table.present[character]) return std::nullopt;
  return table.code[character];
}

int keyerVersionFrom(std::string_view product, std::string_view manufacturer) {
  // The size test comes first because it makes reading position 15 valid. Digits 2 and 3 give 23;
  // 0 and 1 give the version 1 that the command functions single out.
  if (product.size() > 15 && isDigit(product[13]) && isDigit(product[15])) {
    return 10 * (product[13] - '0') + (product[15] - '0');
  }
  if (!manufacturer.empty() && manufacturer.front() == 'J') return 10;
  return 0;
}

std::optional<KeyerCommand> pttCommand(int version, bool on) {
  if (version == 1) {
    // Only bit 1 differs: on sends 253, off 255. The value starts from kPortIdle, not from what
    // was last written to port 0, so the other bits go out as 1.
    const std::uint8_t value = on ? (kPortIdle & 0xFD) : (kPortIdle | 0x02);
    return makeCommand(command::kPort0, value);
  }
  if (version >= 20) return makeCommand(command::kPtt, 0, on ? 1 : 0);
  return makeCommand(command::kNone);
}

std::optional<KeyerCommand> wpmCommand(int version, int wpm) {
  if (version == 1) return std::nullopt;
  // Version 20 gets its speed in the timing report, together with the weights: 20 wpm goes out as
  // 0, 0x20, 30, 2, 6, 2, 0, 0.
  if (version == 20) {
    return makeCommand(command::kTiming, speedValue(wpm), 2 * kDotWeight, 2 * kDashWeight, 2, 0);
  }
  if (version > 20) return makeCommand(command::kSpeed, speedValue(wpm));
  return makeCommand(command::kNone);
}

std::optional<KeyerCommand> paddleCommand(int version, bool on) {
  if (version <= 20) return std::nullopt;
  return makeCommand(command::kPaddle, 0, 0, on ? 1 : 0);
}

std::optional<KeyerCommand> sideToneCommand(int version, int storedWpm, int tone) {
  if (version < 23) return std::nullopt;
  // The timing report holds speed and tone together, so the stored speed must be sent again with
  // each change of tone.
  return makeCommand(command::kTiming, speedValue(storedWpm), 2 * kDotWeight, 2 * kDashWeight, 2,
                     static_cast<std::uint8_t>(tone));
}

std::optional<std::array<KeyerCommand, 2>> pttParamCommands(int version, bool enabled,
                                                            std::uint8_t first,
                                                            std::uint8_t second) {
  if (version <= 20) return std::nullopt;
  return std::array<KeyerCommand, 2>{makeCommand(command::kPttTimingEnable, enabled ? 1 : 0),
                                     makeCommand(command::kPttTiming, first, second)};
}

}  // namespace kyrolink

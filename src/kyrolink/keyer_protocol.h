// The bytes kyrolink and the USB keyer exchange: the 8-byte command report, which command form
// each keyer version takes, the one-byte Morse encoding and the input report's status nibble.
// Nothing here touches a device; the connection sends what these functions build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kyrolink {

// Byte 0 is the report id (always 0), byte 1 the command number, bytes 2..7 its parameters.
using KeyerCommand = std::array<std::uint8_t, 8>;

namespace command {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kPort0 = 1;
inline constexpr std::uint8_t kPort1 = 2;
inline constexpr std::uint8_t kMorseCode = 5;
inline constexpr std::uint8_t kTiming = 0x20;
inline constexpr std::uint8_t kPttTiming = 0x22;
inline constexpr std::uint8_t kSpeed = 0x24;
inline constexpr std::uint8_t kPttTimingEnable = 0x25;
inline constexpr std::uint8_t kPaddle = 0x26;
inline constexpr std::uint8_t kCancel = 0x34;
inline constexpr std::uint8_t kPtt = 0x35;
}  // namespace command

inline constexpr int kDefaultWpm = 20;
inline constexpr int kMinWpm = 5;
inline constexpr int kMaxWpm = 50;
inline constexpr int kMaxSideTone = 15;
inline constexpr std::uint8_t kPortIdle = 255;  // both ports as the library remembers them
inline constexpr int kStatusFull = 15;          // the interface takes no further code
inline constexpr int kDotWeight = 1;
inline constexpr int kDashWeight = 3;
inline constexpr std::uint8_t kWordSpaceCode = 0x80;

KeyerCommand makeCommand(std::uint8_t number, std::uint8_t b2 = 0, std::uint8_t b3 = 0,
                         std::uint8_t b4 = 0, std::uint8_t b5 = 0, std::uint8_t b6 = 0,
                         std::uint8_t b7 = 0);

// floor(600 / wpm + 0.5): 30 at 20 wpm, 12 at 50, 120 at 5.
std::uint8_t speedValue(int wpm);

// The elements from the most significant bit down (0 dot, 1 dash), then a single 1 that ends
// the character. "" gives the word space 0x80; more than seven elements cannot be encoded.
std::optional<std::uint8_t> encodeMorse(std::string_view elements);

// The code of one single-byte character of code page 932 (Latin letters, digits, signs, space,
// half-width katakana in Wabun); nullopt for every other byte.
std::optional<std::uint8_t> morseCodeForChar(std::uint8_t character);

// 10*d13 + d15 when the product string has decimal digits at positions 13 and 15, else 10 when
// the manufacturer string starts with "J", else 0 (not recognisable).
int keyerVersionFrom(std::string_view product, std::string_view manufacturer);

// Input report (report id counted as byte 0): the status is the high nibble of byte 8.
inline constexpr std::size_t kStatusByte = 8;
inline constexpr std::size_t kMinInputReportLength = kStatusByte + 1;
// Output reports must hold the 8-byte command (report id included).
inline constexpr std::size_t kMinOutputReportLength = 8;
// A keyer's reports carry 8 bytes and a full-speed HID interrupt transfer at most 64: a
// device that declares more (with the report id byte) is not one this protocol knows.
inline constexpr std::size_t kMaxReportLength = 65;

// The command forms by version. nullopt: this version is sent nothing for it.
std::optional<KeyerCommand> pttCommand(int version, bool on);
std::optional<KeyerCommand> wpmCommand(int version, int wpm);
std::optional<KeyerCommand> paddleCommand(int version, bool on);
std::optional<KeyerCommand> sideToneCommand(int version, int storedWpm, int tone);
// Two reports (enable flag, then the two values) for versions above 20; nothing below.
std::optional<std::array<KeyerCommand, 2>> pttParamCommands(int version, bool enabled,
                                                            std::uint8_t first,
                                                            std::uint8_t second);

}  // namespace kyrolink

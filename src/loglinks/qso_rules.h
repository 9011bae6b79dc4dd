// How HamLog wants the QSO fields: a QTH that reads as a numeric code, reports with "N" for
// "9", and which calls are domestic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sparkwheel {

// The numeric code a QTH of 4 to 7 characters stands for ("1ONT5" -> "10905",
// "12345/b" -> "12345B"), nullopt when it is not one.
std::optional<std::string> qthCode(std::string_view qth);

// Every "N" replaced by "9" ("5NN" -> "599").
std::string reportWithNines(std::string_view report);

// The first two characters between "JA" and "JS", "7J" and "7N" or "8J" and "8N".
bool isDomesticCall(std::string_view call);

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count);
std::size_t characterCount(std::string_view text);

}  // namespace sparkwheel

// The one conversion of a text to the bytes HamLog and Logger32 take as plain ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sparkwheel {

// One byte per character when every character of the UTF-8 text is printable ASCII (space
// through "~"); nullopt as soon as one is not (a control character, anything beyond ASCII).
std::optional<std::string> toAsciiBytes(std::string_view text);

}  // namespace sparkwheel

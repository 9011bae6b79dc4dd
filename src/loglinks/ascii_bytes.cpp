/*
 * Copies the text unchanged unless a byte lies outside 0x20 to 0x7E; empty text passes.
 */
#include "loglinks/ascii_bytes.h"

namespace sparkwheel {

std::optional<std::string> toAsciiBytes(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return std::nullopt;
  }
  return std::string(text);
}

}  // namespace sparkwheel

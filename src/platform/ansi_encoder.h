// Conversion of UTF-8 text to the narrow (ANSI) code page the logging programs read: the
// other direction of NarrowCodePage. The links ask this interface instead of reaching a
// conversion library themselves.
#pragma once

#include <string>
#include <string_view>

namespace sparkwheel::platform {

class AnsiEncoder {
 public:
  virtual ~AnsiEncoder() = default;
  // Converts UTF-8 text to the code page. Never fails: a character the code page cannot
  // hold becomes "?" (as Windows' best-fit-free conversion does), malformed UTF-8 too.
  virtual std::string fromUtf8(std::string_view utf8) const = 0;
};

// Printable and control ASCII pass, everything else becomes "?": what can be written when
// no real code page is available.
class AsciiAnsiEncoder final : public AnsiEncoder {
 public:
  std::string fromUtf8(std::string_view utf8) const override {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
      } else if ((b & 0xC0) != 0x80) {
        out.push_back('?');  // one per character: continuation bytes are skipped
      }
    }
    return out;
  }
};

}  // namespace sparkwheel::platform

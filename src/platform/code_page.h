// Conversion of narrow (8-bit code page) text to UTF-16. Settings files written by older,
// narrow-string builds carry their text in the code page of the Windows machine that wrote
// them; the core asks this interface instead of reaching a conversion library itself.
#pragma once

#include <string>
#include <string_view>

namespace sparkwheel::platform {

class NarrowCodePage {
 public:
  virtual ~NarrowCodePage() = default;
  // Converts `bytes` to UTF-16. Never fails: a byte sequence the code page does not define
  // becomes U+FFFD and conversion goes on with the next byte.
  virtual std::u16string toUtf16(std::string_view bytes) const = 0;
  // The code page's name as the operator would know it ("CP932").
  virtual std::string name() const = 0;
};

// Bytes 0x00-0x7F as ASCII, every other byte U+FFFD: what can be said about narrow text when
// no real code page is available.
class AsciiCodePage final : public NarrowCodePage {
 public:
  std::u16string toUtf16(std::string_view bytes) const override {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      out.push_back(b < 0x80 ? static_cast<char16_t>(b) : u'\uFFFD');
    }
    return out;
  }
  std::string name() const override { return "ASCII"; }
};

}  // namespace sparkwheel::platform

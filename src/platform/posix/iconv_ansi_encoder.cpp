/*
 * Converts UTF-8 to a code page through one iconv handle, opened in the constructor and closed in
 * the destructor. If opening fails the handle stays null and fromUtf8 uses the ASCII encoder.
 * Otherwise the mutex is held for the whole text while a loop converts, resuming after each
 * character iconv rejects.
 */
#include "platform/posix/iconv_ansi_encoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sparkwheel::platform::posix {

IconvAnsiEncoder::IconvAnsiEncoder(std::string codePage) : codePage_(std::move(codePage)) {
  iconv_t h = iconv_open(codePage_.c_str(), "UTF-8");
  if (h == reinterpret_cast<iconv_t>(-1)) {
    error_ = "No converter to " + codePage_ + " is installed (" + std::strerror(errno) +
             "); text outside ASCII is written as \"?\".";
    return;
  }
  handle_ = h;
}

IconvAnsiEncoder::~IconvAnsiEncoder() {
  if (handle_) iconv_close(static_cast<iconv_t>(handle_));
}

std::string IconvAnsiEncoder::fromUtf8(std::string_view utf8) const {
  if (!handle_) return AsciiAnsiEncoder().fromUtf8(utf8);
  std::lock_guard lock(mutex_);
  auto h = static_cast<iconv_t>(handle_);
  // Resets the conversion state, so nothing carries over from an earlier text.
  iconv(h, nullptr, nullptr, nullptr, nullptr);
  // A UTF-8 character never gives more code-page bytes than it has itself.
  std::vector<char> out(utf8.size() + 8);
  std::string result;
  result.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* o = out.data();
    std::size_t oLeft = out.size();
    const std::size_t r = iconv(h, &in, &inLeft, &o, &oLeft);
    // Appended before the result is checked, because iconv may convert a good run before it stops.
    result.append(out.data(), o);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // Not in the code page, or not UTF-8: one "?" for the whole character.
    result.push_back('?');
    // Steps over the lead byte, then its continuation bytes: E2 82 AC takes three off inLeft for
    // one "?".
    ++in;
    --inLeft;
    while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) ++in, --inLeft;
    iconv(h, nullptr, nullptr, nullptr, nullptr);
  }
  return result;
}

}  // namespace sparkwheel::platform::posix

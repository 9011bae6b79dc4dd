#include "platform/posix/iconv_code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sparkwheel::platform::posix {

namespace {

iconv_t asIconv(void* h) {
  return static_cast<iconv_t>(h);
}

}  // namespace

IconvCodePage::IconvCodePage(std::string codePage) : codePage_(std::move(codePage)) {
  iconv_t h = iconv_open("UTF-16LE", codePage_.c_str());
  if (h == reinterpret_cast<iconv_t>(-1)) {
    error_ = "No converter from " + codePage_ + " is installed (" + std::strerror(errno) +
             "); narrow text outside ASCII is shown as U+FFFD.";
    return;
  }
  handle_ = h;
}

IconvCodePage::~IconvCodePage() {
  if (handle_) iconv_close(asIconv(handle_));
}

std::u16string IconvCodePage::toUtf16(std::string_view bytes) const {
  if (!handle_) return AsciiCodePage().toUtf16(bytes);

  std::lock_guard lock(mutex_);
  iconv_t h = asIconv(handle_);
  iconv(h, nullptr, nullptr, nullptr, nullptr);  // start in the initial shift state

  // Each input byte yields at most one UTF-16 unit (a double-byte character gives one BMP
  // character), so the output is bounded by the input; a few units spare for safety.
  std::vector<char> out(bytes.size() * 2 + 8);
  std::u16string result;
  result.reserve(bytes.size());

  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  auto flush = [&](char* end) {
    for (char* p = out.data(); p + 1 < end; p += 2) {
      const auto lo = static_cast<unsigned char>(p[0]);
      const auto hi = static_cast<unsigned char>(p[1]);
      result.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
  };
  while (inLeft > 0) {
    char* o = out.data();
    std::size_t oLeft = out.size();
    const std::size_t r = iconv(h, &in, &inLeft, &o, &oLeft);
    flush(o);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;  // output buffer full: flushed, go on
    // EILSEQ (no such character) or EINVAL (a lead byte at the very end): one replacement
    // for the offending byte, then carry on after it.
    result.push_back(u'\uFFFD');
    ++in;
    --inLeft;
    iconv(h, nullptr, nullptr, nullptr, nullptr);
  }
  return result;
}

}  // namespace sparkwheel::platform::posix

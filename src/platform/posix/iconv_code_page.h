// NarrowCodePage on glibc's iconv. Sparkwheel's settings files come from Japanese Windows, so
// the station uses CP932 (Shift_JIS with Microsoft's extensions) unless told otherwise.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/code_page.h"

namespace sparkwheel::platform::posix {

class IconvCodePage final : public NarrowCodePage {
 public:
  explicit IconvCodePage(std::string codePage = "CP932");
  ~IconvCodePage() override;
  IconvCodePage(const IconvCodePage&) = delete;
  IconvCodePage& operator=(const IconvCodePage&) = delete;

  // False when this system's iconv has no converter for the code page; toUtf16 then falls
  // back to AsciiCodePage and error() says why.
  bool available() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  std::u16string toUtf16(std::string_view bytes) const override;
  std::string name() const override { return codePage_; }

 private:
  std::string codePage_;
  std::string error_;
  void* handle_ = nullptr;    // iconv_t, kept out of this header
  mutable std::mutex mutex_;  // one iconv_t carries shift state: one conversion at a time
};

}  // namespace sparkwheel::platform::posix

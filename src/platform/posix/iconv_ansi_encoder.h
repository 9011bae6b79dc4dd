// AnsiEncoder on glibc's iconv, for CP932 by default: HamLog reads Japanese Windows' ANSI.
#pragma once

#include <mutex>
#include <string>

#include "platform/ansi_encoder.h"

namespace sparkwheel::platform::posix {

class IconvAnsiEncoder final : public AnsiEncoder {
 public:
  explicit IconvAnsiEncoder(std::string codePage = "CP932");
  ~IconvAnsiEncoder() override;
  IconvAnsiEncoder(const IconvAnsiEncoder&) = delete;
  IconvAnsiEncoder& operator=(const IconvAnsiEncoder&) = delete;

  // False when iconv has no converter to the code page; fromUtf8 then keeps ASCII only.
  bool available() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  std::string fromUtf8(std::string_view utf8) const override;

 private:
  std::string codePage_;
  std::string error_;
  void* handle_ = nullptr;    // iconv_t
  mutable std::mutex mutex_;  // an iconv_t converts one text at a time
};

}  // namespace sparkwheel::platform::posix

// A clipboard that lives in this process: the tests' and the command-line tools' stand-in for
// the desktop's. Safe to use from any thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/clipboard.h"

namespace sparkwheel::platform::memory {

class MemoryClipboard final : public Clipboard {
 public:
  std::string text() const override;
  void setText(std::string_view text) override;
  void clear() override;
  // How many times the content was set or cleared, so a test can tell "set to the same text"
  // from "left alone".
  int writes() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  int writes_ = 0;
};

}  // namespace sparkwheel::platform::memory

// The desktop's clipboard through Qt. UI thread only.
#pragma once

#include "platform/clipboard.h"

namespace sparkwheel::platform::qt {

class QtClipboard final : public Clipboard {
 public:
  std::string text() const override;
  void setText(std::string_view text) override;
  void clear() override;
};

}  // namespace sparkwheel::platform::qt

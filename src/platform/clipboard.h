// The desktop's clipboard as the console uses it: plain text in, plain text out. Texts are
// UTF-8. A backend on a real desktop is used on the UI thread only.
#pragma once

#include <string>
#include <string_view>

namespace sparkwheel::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; empty when it holds none (or holds something that is not text).
  virtual std::string text() const = 0;
  virtual void setText(std::string_view text) = 0;
  // Empties the clipboard.
  virtual void clear() = 0;
};

}  // namespace sparkwheel::platform

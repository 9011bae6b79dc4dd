/*
 * Keeps the clipboard text in a string under a mutex and counts each set or clear, even when the
 * content stays the same.
 */
#include "platform/memory/memory_clipboard.h"

namespace sparkwheel::platform::memory {

std::string MemoryClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void MemoryClipboard::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  ++writes_;
}

void MemoryClipboard::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
  ++writes_;
}

int MemoryClipboard::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace sparkwheel::platform::memory

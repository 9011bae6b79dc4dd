/*
 * Lets a test drive the macro editor through in-memory controls: the constructor hands them to the
 * editor, a choice is set in its list before the editor is told, and closing is reported on
 * destruction.
 */
#include "console/support/memory_macro_dialog.h"

#include <algorithm>

namespace sparkwheel::testing {

std::string MemoryMacroText::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void MemoryMacroText::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  start_ = end_ = 0;
}

void MemoryMacroText::replaceSelection(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.replace(start_, end_ - start_, text);
  start_ = end_ = start_ + text.size();
}

void MemoryMacroText::select(std::size_t start, std::size_t end) {
  std::lock_guard lock(mutex_);
  start_ = std::min(start, text_.size());
  // Keeps start_ <= end_ <= size, which replaceSelection relies on: on ten bytes, select(5, 2)
  // becomes a caret at 5.
  end_ = std::clamp(end, start_, text_.size());
}

std::pair<std::size_t, std::size_t> MemoryMacroText::selection() const {
  std::lock_guard lock(mutex_);
  return {start_, end_};
}

MemoryMacroDialog::MemoryMacroDialog(CMacro& e) : editor(e) {
  editor.onInitDialog(
      MacroEditorControls{title, placeholders, speedTags, text, caption, colourText}, *this);
}

MemoryMacroDialog::~MemoryMacroDialog() {
  // The controls are members, so they still exist while the editor handles the close.
  editor.onDialogClosed();
}

void MemoryMacroDialog::setCaptionColour(platform::Colour colour) {
  captionColours.push_back(colour);
}

void MemoryMacroDialog::focusText() {
  ++textFocused;
}

void MemoryMacroDialog::choosePlaceholder(int index) {
  placeholders.setCurrentIndex(index);
  editor.onPlaceholderChosen(index);
}

void MemoryMacroDialog::chooseSpeedTag(int index) {
  speedTags.setCurrentIndex(index);
  editor.onSpeedTagChosen(index);
}

}  // namespace sparkwheel::testing

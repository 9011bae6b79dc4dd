// The macro editor's dialog on memory controls: opened on an editor as the real dialog opens,
// it keeps what the editor showed and lets a test act as the operator would (type, select,
// choose a list item, press "Caption").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "console/macro_editor.h"
#include "platform/memory/memory_controls.h"

namespace sparkwheel::testing {

// The multi-line text: a plain string with a selection in bytes (the tests' texts are ASCII).
class MemoryMacroText final : public MacroTextEdit {
 public:
  std::string text() const override;
  void setText(std::string_view text) override;
  void replaceSelection(std::string_view text) override;
  // start == end is a caret; both are clamped to the text.
  void select(std::size_t start, std::size_t end);
  std::pair<std::size_t, std::size_t> selection() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::size_t start_ = 0, end_ = 0;
};

class MemoryMacroDialog final : public MacroEditorWindow {
 public:
  // Opens the dialog: the editor's onInitDialog on these controls.
  explicit MemoryMacroDialog(CMacro& editor);
  ~MemoryMacroDialog() override;
  MemoryMacroDialog(const MemoryMacroDialog&) = delete;
  MemoryMacroDialog& operator=(const MemoryMacroDialog&) = delete;

  void setCaptionColour(platform::Colour colour) override;
  void focusText() override;

  // The operator picks item `index` of a list, as the toolkit reports it: the list's text
  // becomes the item, then the editor hears of it.
  void choosePlaceholder(int index);
  void chooseSpeedTag(int index);

  CMacro& editor;
  platform::memory::MemoryLabel title;
  platform::memory::MemoryComboBox placeholders, speedTags;
  MemoryMacroText text;
  platform::memory::MemoryTextEdit caption, colourText;
  std::vector<platform::Colour> captionColours;  // every colour the caption edit was given
  int textFocused = 0;                           // times the focus went to the macro text
};

}  // namespace sparkwheel::testing

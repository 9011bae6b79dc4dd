/*
 * Runs the macro editor's rules on whatever controls the dialog binds. onInitDialog binds them,
 * fills both lists and copies the members into the controls; a chosen list item then goes through
 * insertItem into the text, and the caption button steps the colour index. Edits stay in the
 * controls until onOk copies them back, so onOk has to run before onDialogClosed drops the
 * binding.
 */
#include "console/macro_editor.h"

#include <cctype>
#include <limits>

namespace sparkwheel {

int leadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // One past the largest int, which is also the magnitude of the smallest, so a single bound
  // serves both signs.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Growth stops at the bound, so a long run of digits cannot overflow: "99999999999" stops at
    // 9999999999, is cut to 2147483648 and returns as 2147483647.
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  if (value > kLimit) value = kLimit;
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value == kLimit ? kLimit - 1 : value);
}

platform::Colour paletteColour(int index) {
  if (index < 0 || index >= static_cast<int>(kLabelPalette.size())) return kLabelPalette[0];
  return kLabelPalette[static_cast<std::size_t>(index)];
}

std::string CMacro::titleOf(int k) {
  return k == kMacroCount ? "Edit Auto CQ" : "Edit Macro" + std::to_string(k);
}

void CMacro::onInitDialog(const MacroEditorControls& controls, MacroEditorWindow& window) {
  // The struct holds references and so cannot be assigned; emplace builds a new one each time the
  // dialog opens. The controls themselves must live until onDialogClosed.
  controls_.emplace(controls);
  window_ = &window;
  controls.placeholders.clearItems();
  for (const std::string_view item : kMacroPlaceholderItems) controls.placeholders.addItem(item);
  controls.placeholders.setText(kMacroPlaceholderItems.front());
  controls.speedTags.clearItems();
  for (const std::string_view item : kMacroSpeedTagItems) controls.speedTags.addItem(item);
  controls.speedTags.setText(kMacroSpeedTagItems.front());

  controls.title.setText(title);
  controls.text.setText(text);
  controls.caption.setText(caption);
  controls.colourText.setText(colourText);

  const int n = leadingDecimal(colourText);
  captionColour_ = n != 0 ? paletteColour(n) : kLabelPalette[0];
  window.setCaptionColour(captionColour_);
  window.focusText();
}

void CMacro::onDialogClosed() {
  controls_.reset();
  window_ = nullptr;
}

void CMacro::onPlaceholderChosen(int index) {
  if (index < 0 || index >= static_cast<int>(kMacroPlaceholderItems.size())) return;
  insertItem(kMacroPlaceholderItems[static_cast<std::size_t>(index)]);
}

void CMacro::onSpeedTagChosen(int index) {
  if (index < 0 || index >= static_cast<int>(kMacroSpeedTagItems.size())) return;
  insertItem(kMacroSpeedTagItems[static_cast<std::size_t>(index)]);
}

void CMacro::insertItem(std::string_view item) {
  if (!controls_) return;
  // The space that lines the items up in the list is not part of the tag.
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  controls_->text.replaceSelection(item);
  window_->focusText();
}

void CMacro::onCaptionButton() {
  if (!controls_) return;
  int n = leadingDecimal(controls_->colourText.text()) + 1;
  // Past magenta the cycle starts again at black; so does an index the palette has not.
  if (n < 0 || n >= static_cast<int>(kLabelPalette.size())) n = 0;
  captionColour_ = kLabelPalette[static_cast<std::size_t>(n)];
  // The colour text is the only record of the index: the next press counts on from it, and onOk
  // hands it back to the caller.
  controls_->colourText.setText(std::to_string(n));
  window_->setCaptionColour(captionColour_);
}

void CMacro::onOk() {
  if (!controls_) return;
  text = controls_->text.text();
  caption = controls_->caption.text();
  title = controls_->title.text();
  colourText = controls_->colourText.text();
}

}  // namespace sparkwheel

#include "console/macro_labels.h"

#include "console/ids.h"
#include "platform/text_numbers.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

std::string defaultMacroCaption(int k) {
  return k == kMacroCount ? "Auto CQ" : "macro" + std::to_string(k);
}

MacroLabels::MacroLabels(const Labels& labels, ConsoleForm& form) : labels_(labels), form_(form) {
  for (int k = 1; k <= kMacroCount; ++k) entries_[k - 1].caption = defaultMacroCaption(k);
}

const MacroEntry& MacroLabels::entry(int k) const {
  return entries_.at(static_cast<std::size_t>(k - 1));
}

void MacroLabels::showAll() {
  for (int k = 1; k <= kMacroCount; ++k) {
    labels_[k - 1]->setText(entries_[k - 1].caption);
    showColour(k);
  }
}

void MacroLabels::applySettings(const SettingsStore& settings) {
  for (int k = 1; k <= kMacroCount; ++k) {
    entries_[k - 1].text = settings.slotText(slot::MacroText1 + k - 1);
  }
  for (int k = 1; k <= kMacroCount; ++k) {
    std::string caption = settings.slotText(slot::MacroLabel1 + k - 1);
    if (caption.empty()) continue;
    labels_[k - 1]->setText(caption);
    entries_[k - 1].caption = std::move(caption);
  }
  for (int k = 1; k <= kMacroCount; ++k) {
    const auto index = platform::parseDecimal(settings.slotText(slot::MacroColour1 + k - 1));
    if (!index || *index < 0 || *index >= static_cast<int>(kLabelPalette.size())) continue;
    MacroEntry& e = entries_[k - 1];
    e.colourIndex = *index;
    e.colour = kLabelPalette[static_cast<std::size_t>(*index)];
    showColour(k);
  }
}

void MacroLabels::showColour(int k) {
  form_.setLabelColour(ids::kFirstMacroLabel + k - 1, entries_[k - 1].colour);
}

}  // namespace sparkwheel

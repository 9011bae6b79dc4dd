/*
 * Maps mouse positions on the form to one of twelve macro labels and sends, edits or previews the
 * macro behind it. Clicks, edits and moves go through macroLabelAt and then work on entries_, the
 * copy in memory from which captions and colours are painted. Labels count from 1 while the arrays
 * count from 0, hence the k - 1 throughout, and 0 means no label. Until wire() has run, clicks and
 * edits do nothing and the preview shows a macro's raw text. A click leaves its label disabled
 * until enableAll, whereas an edit enables its label again itself.
 */
#include "console/macro_labels.h"

#include "console/ids.h"
#include "console/macro_editor.h"
#include "platform/text_numbers.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

namespace {

// Reference pixels of the labels: two rows of six.
struct Span {
  double low, high;
};
constexpr std::array<Span, 2> kRows{{{311, 333}, {340, 362}}};
constexpr std::array<Span, 6> kColumns{
    {{13, 107}, {115, 210}, {216, 311}, {318, 413}, {419, 514}, {519, 614}}};

bool strictlyInside(int v, Span span, double scale) {
  return v > scaleBound(span.low, scale) && v < scaleBound(span.high, scale);
}

// hoveredLabel's numbers: 50 + k for label k.
constexpr int kHoverBase = 50;

}  // namespace

std::string defaultMacroCaption(int k) {
  return k == kMacroCount ? "Auto CQ" : "macro" + std::to_string(k);
}

// Built from the fixed names, not from the entry's caption, so a label the operator has renamed
// still previews under its number and key.
std::string macroPreviewPrefix(int k) {
  const std::string keys = "(Shift+F" + std::to_string(k) + ")>> ";
  return (k == kMacroCount ? std::string("Auto CQ") : "macro" + std::to_string(k)) + keys;
}

// The label number follows from the place in the grid: the third column of the second row gives 1
// * 6 + 2 + 1 = 9.
int macroLabelAt(int x, int y, ReferenceScale scale) {
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    if (!strictlyInside(y, kRows[row], scale.sy)) continue;
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
      if (strictlyInside(x, kColumns[column], scale.sx)) {
        return static_cast<int>(row * kColumns.size() + column) + 1;
      }
    }
    // The row spans do not overlap, so once y lies in one, no other row can match and x is on a
    // border or outside the columns.
    return 0;
  }
  return 0;
}

MacroLabels::MacroLabels(const Labels& labels, ConsoleForm& form) : labels_(labels), form_(form) {
  for (int k = 1; k <= kMacroCount; ++k) entries_[k - 1].caption = defaultMacroCaption(k);
}

// at() checks the range: a k of 0 wraps to a huge index and throws std::out_of_range, as does 13.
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
    // An empty slot keeps the caption the entry already has, be it the default or one from an
    // earlier document.
    if (caption.empty()) continue;
    labels_[k - 1]->setText(caption);
    entries_[k - 1].caption = std::move(caption);
  }
  for (int k = 1; k <= kMacroCount; ++k) {
    const auto index = platform::parseDecimal(settings.slotText(slot::MacroColour1 + k - 1));
    // This check keeps colourIndex within the palette, which editMacroLabel relies on when it
    // subscripts with the index unchecked.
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

// Callers must have tested wiring_ first, because the twelfth label is reached through it.
void MacroLabels::setLabelEnabled(int k, bool enabled) {
  // The Auto CQ label is also enabled by every clear of the transmit pane, through the
  // station's control of it; the other eleven only here.
  if (k == kMacroCount) {
    wiring_->autoCqLabel.setEnabled(enabled);
  } else {
    form_.setControlEnabled(ids::kFirstMacroLabel + k - 1, enabled);
  }
}

// --- clicks --------------------------------------------------------------------------------

void MacroLabels::clickMacroLabel(int x, int y, ReferenceScale scale) {
  const int k = macroLabelAt(x, y, scale);
  if (k == 0 || !wiring_) return;
  const std::string text = entries_[k - 1].text;
  // A macro that empties the call field for the next call leaves the operator there.
  form_.setFocus(text.find("<VK_F1>") != std::string::npos ? ids::kHisCallEdit
                                                           : ids::kTransmitPane);
  setLabelEnabled(k, false);
  TransmitText& transmit = wiring_->transmit;
  transmit.queueForSending(text);
  if (k == kMacroCount) transmit.setAutoCqActive(true);
}

void MacroLabels::enableAll() {
  if (!wiring_) return;
  for (int k = 1; k <= kMacroCount; ++k) setLabelEnabled(k, true);
}

void MacroLabels::editMacroLabel(int x, int y, ReferenceScale scale) {
  CMacro editor;
  const int k = macroLabelAt(x, y, scale);
  if (k == 0 || !wiring_) return;
  MacroEntry& e = entries_[k - 1];
  // The label stays disabled while the editor is up; OK and any other close both fall through to
  // the enabling at the end.
  setLabelEnabled(k, false);
  editor.text = e.text;
  editor.caption = e.caption;
  editor.title = CMacro::titleOf(k);
  e.colour = kLabelPalette[static_cast<std::size_t>(e.colourIndex)];
  editor.colourText = std::to_string(e.colourIndex);
  // The receiver rests while the operator edits; the keying timer lets it listen again.
  wiring_->receive.receiveEnabled.store(false);

  if (form_.runMacroEditor(editor)) {
    SettingsStore& settings = wiring_->settings;
    if (editor.text != e.text) {
      e.text = editor.text;
      settings.StoreSetting(slot::MacroText1 + k - 1, e.text);
    }
    if (editor.caption != e.caption) {
      e.caption = editor.caption;
      labels_[k - 1]->setText(e.caption);
      settings.StoreSetting(slot::MacroLabel1 + k - 1, e.caption);
    }
    // The editor only steps through the palette; a colour text naming no colour of it
    // changes nothing.
    const int n = leadingDecimal(editor.colourText);
    if (n != e.colourIndex && n >= 0 && n < static_cast<int>(kLabelPalette.size())) {
      e.colourIndex = n;
      e.colour = kLabelPalette[static_cast<std::size_t>(n)];
      showColour(k);
      settings.StoreSetting(slot::MacroColour1 + k - 1, editor.colourText);
    }
  }
  // What was captured while the dialog was up is not the signal now.
  wiring_->signal.requestClearWorkingBlock();
  setLabelEnabled(k, true);
  form_.setFocus(ids::kTransmitPane);
}

// --- the hover preview ---------------------------------------------------------------------

void MacroLabels::onMouseMove(int x, int y, ReferenceScale scale) {
  if (hoverActive_) {
    const int k = macroLabelAt(x, y, scale);
    hoveredLabel_ = k == 0 ? 0 : kHoverBase + k;
    if (hoveredLabel_ != shownLabel_) showPreview();
  }
  if (!leaveTracking_) leaveTracking_ = form_.trackHoverAndLeave();
}

void MacroLabels::onLeave() {
  hoverActive_ = false;
  leaveTracking_ = false;
}

void MacroLabels::showPreview() {
  shownLabel_ = hoveredLabel_;
  if (shownLabel_ == 0) {
    form_.setStatusText(std::string(kIdleStatusText));
    return;
  }
  // Undoes the offset onMouseMove added: 53 gives label 3.
  const int k = shownLabel_ - kHoverBase;
  const std::string text = entries_[k - 1].text;
  form_.setStatusText(macroPreviewPrefix(k) +
                      (wiring_ ? wiring_->transmit.expandPlaceholders(text) : text));
}

}  // namespace sparkwheel

/*
 * Implements the controls as plain values, each object guarded by its own mutex, so a worker can
 * write while a test reads. Getters return copies, which stay valid after the lock is released.
 * The rich text pane does the most: it holds UTF-32 characters with one format per character,
 * edits them at a selection, and reports each insert to an observer. The drawing surface and
 * message box record their calls for later inspection instead of showing anything.
 */
#include "platform/memory/memory_controls.h"

#include <algorithm>

#include "platform/utf8.h"

namespace sparkwheel::platform::memory {

namespace {
// Stores a line break as one '\r', as the rich-edit control does.
std::u32string normaliseBreaks(std::string_view text) {
  // Working in UTF-32 makes a position in the pane count code points, not UTF-8 bytes.
  std::u32string in = utf8ToUtf32(text);
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The pair is taken as one break and its second half skipped: "a\r\nb\nc" has 6 characters and
    // becomes "a\rb\rc" with 5. A lone '\r' passes through unchanged.
    if (in[i] == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') {
      out.push_back(U'\r');
      ++i;
    } else if (in[i] == U'\n') {
      out.push_back(U'\r');
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}
}  // namespace

// Any position outside the text, negative ones included, means the end: with 5 characters, both -1
// and 9 give 5. The caller must already hold the mutex, which is not recursive.
int MemoryRichTextPane::clampLocked(int pos) const {
  const int len = static_cast<int>(chars_.size());
  return (pos < 0 || pos > len) ? len : pos;
}

int MemoryRichTextPane::length() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(chars_.size());
}

std::string MemoryRichTextPane::text() const {
  std::lock_guard lock(mutex_);
  return utf32ToUtf8(chars_);
}

std::string MemoryRichTextPane::textRange(int start, int end) const {
  std::lock_guard lock(mutex_);
  start = clampLocked(start);
  end = clampLocked(end);
  // Clamping can reverse the order, since a negative start becomes the end of the text. With 5
  // characters, the range -1 to 2 turns into 5 to 2 and is then read as 2 to 5.
  if (end < start) std::swap(start, end);
  return utf32ToUtf8(std::u32string_view(chars_).substr(start, end - start));
}

void MemoryRichTextPane::clear() {
  std::lock_guard lock(mutex_);
  chars_.clear();
  formats_.clear();
  // The selection must never point past the text, because insert() uses it unchecked. The
  // insertion format survives a clear.
  selStart_ = selEnd_ = 0;
}

void MemoryRichTextPane::setCaret(int pos) {
  std::lock_guard lock(mutex_);
  selStart_ = selEnd_ = clampLocked(pos);
}

void MemoryRichTextPane::setSelection(int start, int end) {
  std::lock_guard lock(mutex_);
  selStart_ = clampLocked(start);
  selEnd_ = clampLocked(end);
  if (selEnd_ < selStart_) std::swap(selStart_, selEnd_);
}

std::pair<int, int> MemoryRichTextPane::selection() const {
  std::lock_guard lock(mutex_);
  return {selStart_, selEnd_};
}

void MemoryRichTextPane::setInsertionFormat(const TextFormat& format) {
  std::lock_guard lock(mutex_);
  insertion_ = format;
}

// Replaces the selection with the text and leaves the caret behind it. With "abcd" and selection 1
// to 3, inserting "x\r\ny" stores three characters, giving "ax\ryd" and the caret at 4.
void MemoryRichTextPane::insert(std::string_view text) {
  std::function<void(const std::string&)> observer;
  std::string stored;
  {
    std::lock_guard lock(mutex_);
    const std::u32string add = normaliseBreaks(text);
    chars_.erase(selStart_, selEnd_ - selStart_);
    // The formats are erased and inserted in step with the characters, so both stay the same
    // length and formatAt() can index by position.
    formats_.erase(formats_.begin() + selStart_, formats_.begin() + selEnd_);
    chars_.insert(selStart_, add);
    formats_.insert(formats_.begin() + selStart_, add.size(), insertion_);
    selStart_ = selEnd_ = selStart_ + static_cast<int>(add.size());
    // The observer is copied under the lock and called after it is released, so it may call back
    // into the pane without deadlock.
    observer = observer_;
    if (observer) stored = utf32ToUtf8(add);
  }
  if (observer) observer(stored);
}

TextFormat MemoryRichTextPane::formatAt(int pos) const {
  std::lock_guard lock(mutex_);
  // Past the last character there is no stored format, so the answer is what the next insert would
  // use.
  if (pos < 0 || pos >= static_cast<int>(formats_.size())) return insertion_;
  return formats_[pos];
}

TextFormat MemoryRichTextPane::insertionFormat() const {
  std::lock_guard lock(mutex_);
  return insertion_;
}

void MemoryRichTextPane::setInsertObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::string MemoryTextEdit::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}
void MemoryTextEdit::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
}

std::string MemoryLabel::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}
void MemoryLabel::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
}

int MemoryTrackBar::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}
void MemoryTrackBar::setPosition(int position) {
  std::lock_guard lock(mutex_);
  position_ = std::clamp(position, minimum_, maximum_);
}
void MemoryTrackBar::setRange(int minimum, int maximum) {
  std::lock_guard lock(mutex_);
  minimum_ = minimum;
  maximum_ = maximum;
  // A narrower range pulls the position in: 80 becomes 50 when the range changes to 0 to 50. The
  // minimum must not exceed the maximum, as std::clamp requires.
  position_ = std::clamp(position_, minimum_, maximum_);
}
int MemoryTrackBar::minimum() const {
  std::lock_guard lock(mutex_);
  return minimum_;
}
int MemoryTrackBar::maximum() const {
  std::lock_guard lock(mutex_);
  return maximum_;
}

bool MemoryCheckBox::checked() const {
  std::lock_guard lock(mutex_);
  return checked_;
}
void MemoryCheckBox::setChecked(bool checked) {
  std::lock_guard lock(mutex_);
  checked_ = checked;
}

bool MemoryButton::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
void MemoryButton::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

int MemoryComboBox::addItem(std::string_view text) {
  std::lock_guard lock(mutex_);
  items_.push_back({std::string(text), 0});
  // The new item's index, 0 for the first. Adding does not select it.
  return static_cast<int>(items_.size()) - 1;
}
void MemoryComboBox::clearItems() {
  std::lock_guard lock(mutex_);
  items_.clear();
  // Only the selection is dropped; the text of the edit field stays as it was.
  current_ = kNone;
}
int MemoryComboBox::count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(items_.size());
}
std::string MemoryComboBox::itemText(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return {};
  return items_[index].text;
}
void MemoryComboBox::setItemData(int index, std::intptr_t data) {
  std::lock_guard lock(mutex_);
  if (index >= 0 && index < static_cast<int>(items_.size())) items_[index].data = data;
}
std::intptr_t MemoryComboBox::itemData(int index) const {
  std::lock_guard lock(mutex_);
  // A bad index gives 0, the same value as an item whose data was never set.
  if (index < 0 || index >= static_cast<int>(items_.size())) return 0;
  return items_[index].data;
}
int MemoryComboBox::currentIndex() const {
  std::lock_guard lock(mutex_);
  return current_;
}
void MemoryComboBox::setCurrentIndex(int index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(items_.size())) {
    // An index outside the list deselects but keeps the text, whereas a valid one copies the
    // item's text into the field.
    current_ = kNone;
    return;
  }
  current_ = index;
  text_ = items_[index].text;
}
std::string MemoryComboBox::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}
void MemoryComboBox::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
}

void MemoryDrawingSurface::begin() {
  std::lock_guard lock(mutex_);
  // Each drawing starts from an empty record, while the count of drawings keeps growing.
  ops_.clear();
  ++drawings_;
}
void MemoryDrawingSurface::fillRect(int left, int top, int right, int bottom, Colour colour) {
  std::lock_guard lock(mutex_);
  // A fill has no pen, so the width 0 and solid style only complete the record.
  ops_.push_back({Op::Fill, left, top, right, bottom, colour, 0, PenStyle::Solid});
}
void MemoryDrawingSurface::line(int x0, int y0, int x1, int y1, Colour colour, int penWidth,
                                PenStyle style) {
  std::lock_guard lock(mutex_);
  ops_.push_back({Op::Line, x0, y0, x1, y1, colour, penWidth, style});
}
std::vector<MemoryDrawingSurface::Op> MemoryDrawingSurface::ops() const {
  std::lock_guard lock(mutex_);
  return ops_;
}
int MemoryDrawingSurface::drawings() const {
  std::lock_guard lock(mutex_);
  return drawings_;
}

MessageResult MemoryMessageBox::show(std::string_view text, std::string_view caption,
                                     MessageIcon icon, MessageButtons buttons) {
  std::lock_guard lock(mutex_);
  shown_.push_back({std::string(text), std::string(caption), icon, buttons});
  // Returns at once without waiting for a user. The answer is not used up, so it holds for later
  // boxes until setAnswer() changes it.
  return answer_.value_or(MessageResult::Ok);
}
void MemoryMessageBox::beep() {
  std::lock_guard lock(mutex_);
  ++beeps_;
}
std::vector<MemoryMessageBox::Shown> MemoryMessageBox::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}
int MemoryMessageBox::beeps() const {
  std::lock_guard lock(mutex_);
  return beeps_;
}
void MemoryMessageBox::setAnswer(MessageResult answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

}  // namespace sparkwheel::platform::memory

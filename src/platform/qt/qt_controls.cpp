#include "platform/qt/qt_controls.h"

#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>

#include "platform/utf8.h"

namespace sparkwheel::platform::qt {

QString toQString(std::string_view utf8) {
  const std::u32string chars = utf8ToUtf32(utf8);
  return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

std::string toUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

// The document's text with its block separators (U+2029), one unit per document position.
QString rawText(const QTextEdit* edit) {
  return edit->document()->toRawText();
}

int codePoints(const QString& raw, qsizetype units) {
  int count = 0;
  for (qsizetype i = 0; i < units; ++i, ++count) {
    if (raw.at(i).isHighSurrogate() && i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()) ++i;
  }
  return count;
}

int unitOf(const QString& raw, int codePoint) {
  qsizetype i = 0;
  for (int n = 0; n < codePoint && i < raw.size(); ++n, ++i) {
    if (raw.at(i).isHighSurrogate() && i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()) ++i;
  }
  return static_cast<int>(i);
}

// A line break of any convention becomes '\n', which the cursor stores as one block separator.
QString withBlockBreaks(std::string_view text) {
  const std::u32string in = utf8ToUtf32(text);
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == U'\r' || in[i] == U'\n') {
      if (in[i] == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n') ++i;
      out.push_back(U'\n');
    } else {
      out.push_back(in[i]);
    }
  }
  return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size()));
}

QTextCharFormat toCharFormat(const TextFormat& format) {
  QTextCharFormat f;
  f.setForeground(QColor(format.colour.r, format.colour.g, format.colour.b));
  f.setFontCapitalization(format.allCaps ? QFont::AllUppercase : QFont::MixedCase);
  return f;
}

TextFormat fromCharFormat(const QTextCharFormat& f) {
  const QColor c = f.foreground().color();
  return {{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
           static_cast<std::uint8_t>(c.blue())},
          f.fontCapitalization() == QFont::AllUppercase};
}

}  // namespace

// ---- QtRichTextPane ----

QtRichTextPane::QtRichTextPane(QTextEdit* edit) : edit_(edit) {}

int QtRichTextPane::clamp(int pos, const QString& raw) const {
  const int len = codePoints(raw, raw.size());
  return (pos < 0 || pos > len) ? len : pos;
}

int QtRichTextPane::length() const {
  if (!edit_) return 0;
  const QString raw = rawText(edit_);
  return codePoints(raw, raw.size());
}

std::string QtRichTextPane::text() const {
  if (!edit_) return {};
  QString raw = rawText(edit_);
  raw.replace(QChar::ParagraphSeparator, u'\r');
  return toUtf8(raw);
}

std::string QtRichTextPane::textRange(int start, int end) const {
  if (!edit_) return {};
  QString raw = rawText(edit_);
  start = clamp(start, raw);
  end = clamp(end, raw);
  if (end < start) std::swap(start, end);
  const int from = unitOf(raw, start);
  QString part = raw.mid(from, unitOf(raw, end) - from);
  part.replace(QChar::ParagraphSeparator, u'\r');
  return toUtf8(part);
}

void QtRichTextPane::clear() {
  if (!edit_) return;
  const QSignalBlocker block(edit_);
  edit_->clear();
}

void QtRichTextPane::setCaret(int pos) {
  setSelection(pos, pos);
}

void QtRichTextPane::setSelection(int start, int end) {
  if (!edit_) return;
  const QString raw = rawText(edit_);
  start = clamp(start, raw);
  end = clamp(end, raw);
  if (end < start) std::swap(start, end);
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(unitOf(raw, start));
  cursor.setPosition(unitOf(raw, end), QTextCursor::KeepAnchor);
  const QSignalBlocker block(edit_);
  edit_->setTextCursor(cursor);
}

std::pair<int, int> QtRichTextPane::selection() const {
  if (!edit_) return {0, 0};
  const QString raw = rawText(edit_);
  const QTextCursor cursor = edit_->textCursor();
  return {codePoints(raw, cursor.selectionStart()), codePoints(raw, cursor.selectionEnd())};
}

void QtRichTextPane::setInsertionFormat(const TextFormat& format) {
  insertion_ = format;
}

void QtRichTextPane::insert(std::string_view text) {
  if (!edit_) return;
  QTextCursor cursor = edit_->textCursor();
  const QSignalBlocker block(edit_);
  cursor.insertText(withBlockBreaks(text), toCharFormat(insertion_));
  edit_->setTextCursor(cursor);
}

TextFormat QtRichTextPane::formatAt(int pos) const {
  if (!edit_) return insertion_;
  const QString raw = rawText(edit_);
  if (pos < 0 || pos >= codePoints(raw, raw.size())) return insertion_;
  const int unit = unitOf(raw, pos);
  const QTextBlock block = edit_->document()->findBlock(unit);
  if (raw.at(unit) == QChar::ParagraphSeparator) {
    // A break is the separator that opens the next block, whose format that block keeps.
    return fromCharFormat(block.next().charFormat());
  }
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (unit >= fragment.position() && unit < fragment.position() + fragment.length())
      return fromCharFormat(fragment.charFormat());
  }
  return insertion_;
}

// ---- QtTextEdit ----

QtTextEdit::QtTextEdit(QLineEdit* edit) : edit_(edit) {
  if (!edit_) return;
  connections_.add(QObject::connect(edit_, &QLineEdit::textEdited, [this](const QString& text) {
    if (onTextEdited_) onTextEdited_(toUtf8(text));
  }));
}

std::string QtTextEdit::text() const {
  return edit_ ? toUtf8(edit_->text()) : std::string();
}

void QtTextEdit::setText(std::string_view text) {
  if (!edit_) return;
  const QSignalBlocker block(edit_);
  edit_->setText(toQString(text));
}

void QtTextEdit::setOnTextEdited(std::function<void(const std::string&)> callback) {
  onTextEdited_ = std::move(callback);
}

// ---- QtLabel ----

QtLabel::QtLabel(QLabel* label) : label_(label) {
  if (label_) label_->setTextFormat(Qt::PlainText);
}

std::string QtLabel::text() const {
  return label_ ? toUtf8(label_->text()) : std::string();
}

void QtLabel::setText(std::string_view text) {
  if (!label_) return;
  const QSignalBlocker block(label_);
  label_->setText(toQString(text));
}

// ---- QtTrackBar ----

QtTrackBar::QtTrackBar(QSlider* slider) : slider_(slider) {
  if (!slider_) return;
  // With tracking the value follows the handle, so position() is right inside the callback:
  // actionTriggered comes before the value is set, the slider position already moved.
  slider_->setTracking(true);
  connections_.add(QObject::connect(slider_, &QAbstractSlider::actionTriggered, [this](int) {
    if (onScroll_ && slider_) onScroll_(slider_->sliderPosition());
  }));
}

int QtTrackBar::position() const {
  return slider_ ? slider_->sliderPosition() : 0;
}

void QtTrackBar::setPosition(int position) {
  if (!slider_) return;
  const QSignalBlocker block(slider_);
  slider_->setValue(position);
}

void QtTrackBar::setRange(int minimum, int maximum) {
  if (!slider_) return;
  const QSignalBlocker block(slider_);
  slider_->setRange(minimum, maximum);
}

void QtTrackBar::setOnScroll(std::function<void(int position)> callback) {
  onScroll_ = std::move(callback);
}

// ---- QtCheckBox ----

QtCheckBox::QtCheckBox(QCheckBox* box) : box_(box) {
  if (!box_) return;
  connections_.add(QObject::connect(box_, &QAbstractButton::clicked, [this](bool checked) {
    if (onClicked_) onClicked_(checked);
  }));
}

bool QtCheckBox::checked() const {
  return box_ && box_->isChecked();
}

void QtCheckBox::setChecked(bool checked) {
  if (!box_) return;
  const QSignalBlocker block(box_);
  box_->setChecked(checked);
}

void QtCheckBox::setOnClicked(std::function<void(bool checked)> callback) {
  onClicked_ = std::move(callback);
}

// ---- QtButton ----

QtButton::QtButton(QPushButton* button) : button_(button) {
  if (!button_) return;
  connections_.add(QObject::connect(button_, &QAbstractButton::clicked, [this](bool) {
    if (onClicked_) onClicked_();
  }));
}

bool QtButton::enabled() const {
  return button_ && button_->isEnabled();
}

void QtButton::setEnabled(bool enabled) {
  if (!button_) return;
  const QSignalBlocker block(button_);
  button_->setEnabled(enabled);
}

void QtButton::setOnClicked(std::function<void()> callback) {
  onClicked_ = std::move(callback);
}

// ---- QtComboBox ----

QtComboBox::QtComboBox(QComboBox* combo) : combo_(combo) {
  if (!combo_) return;
  connections_.add(QObject::connect(combo_, &QComboBox::activated, [this](int index) {
    if (onActivated_) onActivated_(index);
  }));
}

int QtComboBox::addItem(std::string_view text) {
  if (!combo_) return kNone;
  const QSignalBlocker block(combo_);
  const int before = combo_->currentIndex();
  const QString edited = combo_->currentText();
  combo_->addItem(toQString(text));
  // QComboBox selects the first item added to an empty list; the interface leaves the choice
  // to the caller, and an editable field keeps what it shows.
  if (combo_->currentIndex() != before) {
    combo_->setCurrentIndex(before);
    if (combo_->isEditable()) combo_->setEditText(edited);
  }
  return combo_->count() - 1;
}

void QtComboBox::clearItems() {
  if (!combo_) return;
  const QSignalBlocker block(combo_);
  const QString edited = combo_->currentText();
  combo_->clear();
  if (combo_->isEditable()) combo_->setEditText(edited);
}

int QtComboBox::count() const {
  return combo_ ? combo_->count() : 0;
}

std::string QtComboBox::itemText(int index) const {
  if (!combo_ || index < 0 || index >= combo_->count()) return {};
  return toUtf8(combo_->itemText(index));
}

void QtComboBox::setItemData(int index, std::intptr_t data) {
  if (!combo_ || index < 0 || index >= combo_->count()) return;
  const QSignalBlocker block(combo_);
  combo_->setItemData(index, QVariant::fromValue(static_cast<qlonglong>(data)));
}

std::intptr_t QtComboBox::itemData(int index) const {
  if (!combo_ || index < 0 || index >= combo_->count()) return 0;
  return static_cast<std::intptr_t>(combo_->itemData(index).toLongLong());
}

int QtComboBox::currentIndex() const {
  return combo_ ? combo_->currentIndex() : kNone;
}

void QtComboBox::setCurrentIndex(int index) {
  if (!combo_) return;
  const QSignalBlocker block(combo_);
  if (index < 0 || index >= combo_->count()) {
    // Nothing selected; an editable field keeps its text, as it does in the memory backend.
    const QString edited = combo_->currentText();
    combo_->setCurrentIndex(-1);
    if (combo_->isEditable()) combo_->setEditText(edited);
    return;
  }
  combo_->setCurrentIndex(index);
}

std::string QtComboBox::text() const {
  return combo_ ? toUtf8(combo_->currentText()) : std::string();
}

void QtComboBox::setText(std::string_view text) {
  if (!combo_) return;
  const QSignalBlocker block(combo_);
  const QString value = toQString(text);
  if (combo_->isEditable()) {
    combo_->setEditText(value);
    return;
  }
  const int found = combo_->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found >= 0) combo_->setCurrentIndex(found);
}

void QtComboBox::setOnActivated(std::function<void(int index)> callback) {
  onActivated_ = std::move(callback);
}

void QtComboBox::setOnTextEdited(std::function<void(const std::string&)> callback) {
  onTextEdited_ = std::move(callback);
  if (!combo_ || !combo_->lineEdit() || connectedEditor_ == combo_->lineEdit()) return;
  connectedEditor_ = combo_->lineEdit();
  connections_.add(
      QObject::connect(connectedEditor_, &QLineEdit::textEdited, [this](const QString& text) {
        if (onTextEdited_) onTextEdited_(toUtf8(text));
      }));
}

}  // namespace sparkwheel::platform::qt

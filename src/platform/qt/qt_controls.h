// The control interfaces on Qt widgets. Each adapter wraps a widget the form owns and holds no
// logic of its own: it maps the interface onto the widget and nothing more.
//
// The core's writes must never look like the operator's (the decoder moving the receive-speed
// slider must not switch automatic speed off): every set-value operation runs under a
// QSignalBlocker, and the adapters pass on only the signals that report what the operator did
// (clicked, actionTriggered, activated, textEdited) as callbacks the console sets.
//
// Like the widgets they wrap, the adapters are used on the UI thread only; the core reaches
// them from its other threads through the UI dispatcher.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <functional>
#include <vector>

#include "platform/controls.h"

namespace sparkwheel::platform::qt {

// The connections an adapter made to its widget, cut when the adapter goes (the form may keep
// the widget longer).
class Connections {
 public:
  Connections() = default;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  ~Connections() {
    for (const auto& c : connections_) QObject::disconnect(c);
  }
  void add(QMetaObject::Connection c) { connections_.push_back(std::move(c)); }

 private:
  std::vector<QMetaObject::Connection> connections_;
};

// The receive pane on a QTextEdit. Interface positions count code points with one character
// per line break; the document counts UTF-16 units with one block separator per break, so
// the two differ only past characters outside the Basic Multilingual Plane, and every
// position is mapped through the document's text.
class QtRichTextPane final : public RichTextPane {
 public:
  explicit QtRichTextPane(QTextEdit* edit);
  int length() const override;
  std::string text() const override;
  std::string textRange(int start, int end) const override;
  void clear() override;
  void setCaret(int pos) override;
  void setSelection(int start, int end) override;
  std::pair<int, int> selection() const override;
  void setInsertionFormat(const TextFormat& format) override;
  void insert(std::string_view text) override;

  // The format of the character at pos (the insertion format past the end), as the memory
  // pane reports it.
  TextFormat formatAt(int pos) const;
  QTextEdit* widget() const { return edit_; }

 private:
  int clamp(int pos, const QString& raw) const;
  QPointer<QTextEdit> edit_;
  TextFormat insertion_;
};

// A single-line edit (the QSO fields). onTextEdited reports the operator's typing only.
class QtTextEdit final : public TextEdit {
 public:
  explicit QtTextEdit(QLineEdit* edit);
  std::string text() const override;
  void setText(std::string_view text) override;
  void setOnTextEdited(std::function<void(const std::string&)> callback);
  QLineEdit* widget() const { return edit_; }

 private:
  QPointer<QLineEdit> edit_;
  std::function<void(const std::string&)> onTextEdited_;
  Connections connections_;
};

// A static text. Shown as plain text: a macro caption such as "<CALL> 5NN" is no markup.
class QtLabel final : public Label {
 public:
  explicit QtLabel(QLabel* label);
  std::string text() const override;
  void setText(std::string_view text) override;
  QLabel* widget() const { return label_; }

 private:
  QPointer<QLabel> label_;
};

// A slider. onScroll reports every move the operator makes (drag, keys, page clicks, wheel)
// with the position it moved to.
class QtTrackBar final : public TrackBar {
 public:
  explicit QtTrackBar(QSlider* slider);
  int position() const override;
  void setPosition(int position) override;
  void setRange(int minimum, int maximum) override;
  void setOnScroll(std::function<void(int position)> callback);
  QSlider* widget() const { return slider_; }

 private:
  QPointer<QSlider> slider_;
  std::function<void(int)> onScroll_;
  Connections connections_;
};

// A check box. onClicked reports the operator's click with the state it left.
class QtCheckBox final : public CheckBox {
 public:
  explicit QtCheckBox(QCheckBox* box);
  bool checked() const override;
  void setChecked(bool checked) override;
  void setOnClicked(std::function<void(bool checked)> callback);
  QCheckBox* widget() const { return box_; }

 private:
  QPointer<QCheckBox> box_;
  std::function<void(bool)> onClicked_;
  Connections connections_;
};

class QtButton final : public Button {
 public:
  explicit QtButton(QPushButton* button);
  bool enabled() const override;
  void setEnabled(bool enabled) override;
  void setOnClicked(std::function<void()> callback);
  QPushButton* widget() const { return button_; }

 private:
  QPointer<QPushButton> button_;
  std::function<void()> onClicked_;
  Connections connections_;
};

// A combo box, editable (the report fields) or a drop-down list (greeting, sound device).
// Items are added without selecting one, as the interface promises (QComboBox would select
// the first). On a drop-down list, setText selects the item of that text, if there is one.
// onActivated reports the operator's choice of an item; onTextEdited the typing in an
// editable one.
class QtComboBox final : public ComboBox {
 public:
  explicit QtComboBox(QComboBox* combo);
  int addItem(std::string_view text) override;
  void clearItems() override;
  int count() const override;
  std::string itemText(int index) const override;
  void setItemData(int index, std::intptr_t data) override;
  std::intptr_t itemData(int index) const override;
  int currentIndex() const override;
  void setCurrentIndex(int index) override;
  std::string text() const override;
  void setText(std::string_view text) override;
  void setOnActivated(std::function<void(int index)> callback);
  void setOnTextEdited(std::function<void(const std::string&)> callback);
  QComboBox* widget() const { return combo_; }

 private:
  QPointer<QComboBox> combo_;
  std::function<void(int)> onActivated_;
  std::function<void(const std::string&)> onTextEdited_;
  Connections connections_;
  QPointer<QLineEdit> connectedEditor_;  // the editor whose typing is reported
};

// UTF-8 to QString and back, decoding malformed bytes as the memory backends do (one U+FFFD
// per bad byte), so both backends count the same characters.
QString toQString(std::string_view utf8);
std::string toUtf8(const QString& text);

}  // namespace sparkwheel::platform::qt

// Controls that keep what was shown in memory: the fixtures of the tests and the panes of the
// command-line tools. Each is safe to read from a test thread while a worker writes it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"

namespace sparkwheel::platform::memory {

class MemoryRichTextPane final : public RichTextPane {
 public:
  int length() const override;
  std::string text() const override;
  std::string textRange(int start, int end) const override;
  void clear() override;
  void setCaret(int pos) override;
  void setSelection(int start, int end) override;
  std::pair<int, int> selection() const override;
  void setInsertionFormat(const TextFormat& format) override;
  void insert(std::string_view text) override;

  // For tests: the format of the character at pos, and the insertion format now.
  TextFormat formatAt(int pos) const;
  TextFormat insertionFormat() const;
  // Called after every insert with the inserted text (as stored: "\r\n" became "\r").
  void setInsertObserver(std::function<void(const std::string&)> observer);

 private:
  int clampLocked(int pos) const;
  mutable std::mutex mutex_;
  std::u32string chars_;
  std::vector<TextFormat> formats_;
  int selStart_ = 0, selEnd_ = 0;
  TextFormat insertion_;
  std::function<void(const std::string&)> observer_;
};

class MemoryTextEdit final : public TextEdit {
 public:
  std::string text() const override;
  void setText(std::string_view text) override;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

class MemoryLabel final : public Label {
 public:
  MemoryLabel() = default;
  explicit MemoryLabel(std::string_view initial) : text_(initial) {}
  std::string text() const override;
  void setText(std::string_view text) override;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

class MemoryTrackBar final : public TrackBar {
 public:
  int position() const override;
  void setPosition(int position) override;
  void setRange(int minimum, int maximum) override;
  int minimum() const;
  int maximum() const;

 private:
  mutable std::mutex mutex_;
  int position_ = 0, minimum_ = 0, maximum_ = 100;
};

class MemoryCheckBox final : public CheckBox {
 public:
  bool checked() const override;
  void setChecked(bool checked) override;

 private:
  mutable std::mutex mutex_;
  bool checked_ = false;
};

class MemoryButton final : public Button {
 public:
  bool enabled() const override;
  void setEnabled(bool enabled) override;

 private:
  mutable std::mutex mutex_;
  bool enabled_ = true;
};

class MemoryComboBox final : public ComboBox {
 public:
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

 private:
  struct Item {
    std::string text;
    std::intptr_t data = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Item> items_;
  int current_ = kNone;
  std::string text_;
};

// Records every drawing operation; the pixel contents are not kept.
class MemoryDrawingSurface final : public DrawingSurface {
 public:
  struct Op {
    enum Kind { Fill, Line } kind;
    int x0, y0, x1, y1;
    Colour colour;
    int penWidth;
    PenStyle style;
  };
  MemoryDrawingSurface(int width, int height) : width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  void begin() override;
  void fillRect(int left, int top, int right, int bottom, Colour colour) override;
  void line(int x0, int y0, int x1, int y1, Colour colour, int penWidth, PenStyle style) override;
  // Operations since the last begin(), and the number of drawings so far.
  std::vector<Op> ops() const;
  int drawings() const;

 private:
  const int width_, height_;
  mutable std::mutex mutex_;
  std::vector<Op> ops_;
  int drawings_ = 0;
};

class MemoryMessageBox final : public MessageBox {
 public:
  struct Shown {
    std::string text, caption;
    MessageIcon icon;
    MessageButtons buttons;
  };
  MessageResult show(std::string_view text, std::string_view caption, MessageIcon icon,
                     MessageButtons buttons) override;
  void beep() override;
  std::vector<Shown> shown() const;
  int beeps() const;
  // What the next show() answers (Ok when unset).
  void setAnswer(MessageResult answer);

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  int beeps_ = 0;
  std::optional<MessageResult> answer_;
};

}  // namespace sparkwheel::platform::memory

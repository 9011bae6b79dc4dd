// The controls the core writes to. The console binds real widgets behind these; the memory
// backend records what was shown so tests and command-line tools can read it back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace sparkwheel::platform {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// Character format of a rich-text insertion.
struct TextFormat {
  Colour colour;
  bool allCaps = false;
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// A rich-text pane as the receive pane uses it. Texts are UTF-8; positions and lengths are
// counted in characters (code points), and a line break is one character: inserting "\r\n"
// stores a single '\r', as the rich-edit control does.
class RichTextPane {
 public:
  virtual ~RichTextPane() = default;
  virtual int length() const = 0;
  virtual std::string text() const = 0;
  virtual std::string textRange(int start, int end) const = 0;
  virtual void clear() = 0;
  // Collapses the selection to pos; a pos past the end (or -1) means the end.
  virtual void setCaret(int pos) = 0;
  virtual void setSelection(int start, int end) = 0;
  virtual std::pair<int, int> selection() const = 0;
  // Format of the text inserted next.
  virtual void setInsertionFormat(const TextFormat& format) = 0;
  // Replaces the selection with text in the insertion format; the caret ends after it.
  virtual void insert(std::string_view text) = 0;
};

// A single-line edit field (QSO fields, the transmit pane's plain-text cousins).
class TextEdit {
 public:
  virtual ~TextEdit() = default;
  virtual std::string text() const = 0;
  virtual void setText(std::string_view text) = 0;
};

// A static text: labels, group box captions.
class Label {
 public:
  virtual ~Label() = default;
  virtual std::string text() const = 0;
  virtual void setText(std::string_view text) = 0;
};

class TrackBar {
 public:
  virtual ~TrackBar() = default;
  virtual int position() const = 0;
  virtual void setPosition(int position) = 0;
  virtual void setRange(int minimum, int maximum) = 0;
};

class CheckBox {
 public:
  virtual ~CheckBox() = default;
  virtual bool checked() const = 0;
  virtual void setChecked(bool checked) = 0;
};

class Button {
 public:
  virtual ~Button() = default;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

// A drop-down list with an optional editable text, each item carrying an integer.
class ComboBox {
 public:
  static constexpr int kNone = -1;
  virtual ~ComboBox() = default;
  virtual int addItem(std::string_view text) = 0;  // returns the new item's index
  virtual void clearItems() = 0;
  virtual int count() const = 0;
  virtual std::string itemText(int index) const = 0;
  virtual void setItemData(int index, std::intptr_t data) = 0;
  virtual std::intptr_t itemData(int index) const = 0;
  virtual int currentIndex() const = 0;  // kNone when nothing is selected
  virtual void setCurrentIndex(int index) = 0;
  // The edit text: the selected item's text, or what was typed.
  virtual std::string text() const = 0;
  virtual void setText(std::string_view text) = 0;
};

enum class PenStyle { Solid, Dotted };

// A client area the displays draw into: solid fills and pen lines, in pixels, origin at the
// top left. A drawing is bracketed by begin/end so a real backend can flush once.
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void begin() {}
  virtual void end() {}
  virtual void fillRect(int left, int top, int right, int bottom, Colour colour) = 0;
  virtual void line(int x0, int y0, int x1, int y1, Colour colour, int penWidth,
                    PenStyle style) = 0;
};

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

// Modal message boxes and the default beep.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual MessageResult show(std::string_view text, std::string_view caption = "Sparkwheel",
                             MessageIcon icon = MessageIcon::None,
                             MessageButtons buttons = MessageButtons::Ok) = 0;
  virtual void beep() = 0;
};

}  // namespace sparkwheel::platform

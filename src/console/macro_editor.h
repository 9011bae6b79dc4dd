// The macro editor "Edit macro": a macro's text, its label's caption and the caption's colour,
// edited on the controls of the editor's dialog. The rules live here without a window toolkit;
// the application builds the dialog's widgets, binds them into MacroEditorControls and runs
// the editor modally (ConsoleForm::runMacroEditor). A test binds memory controls the same way.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/macro_labels.h"
#include "platform/controls.h"

namespace sparkwheel {

// The editor's control ids.
namespace macro_ids {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kCaptionButton = 1000;
inline constexpr int kText = 1029;
inline constexpr int kCaption = 1030;
inline constexpr int kColourText = 1031;
inline constexpr int kPlaceholderList = 1032;
inline constexpr int kSpeedTagList = 1033;
inline constexpr int kTitle = 1057;
}  // namespace macro_ids

// The lists' items, in order. Each begins with one space, which is not inserted.
inline constexpr std::array<std::string_view, 14> kMacroPlaceholderItems{
    " <HisCall>", " <HisRST>", " <HisName>",  " <HisQTH>", " <MyCall>", " <MyName>", " <MyQTH>",
    " <MyRST>",   " <Others>", " <Greeting>", " <VK_F1>",  " <VK_F6>",  " <VK_F7>",  " <CallGet>"};
inline constexpr std::array<std::string_view, 7> kMacroSpeedTagItems{
    " <+3 Up>", " <+2 Up>", " <+1 UP>", " <Original>", " <-1 Down>", " <-2 Down>", " <-3 Down>"};

// The value of a colour text as the editor reads it: an optional sign and the digits that
// begin it, after leading white space; 0 when it does not begin with a number. Values beyond
// int are held at its ends.
int leadingDecimal(std::string_view text);

// The palette colour of an index; an index outside the palette names no colour and shows
// black, as index 0 does.
platform::Colour paletteColour(int index);

// The multi-line macro text. Line breaks are "\r\n", as the settings file holds them, so a
// text that was not edited comes back as it went in.
class MacroTextEdit : public platform::TextEdit {
 public:
  // Replaces the selection by `text`, or inserts it at the caret when nothing is selected;
  // the caret ends after it.
  virtual void replaceSelection(std::string_view text) = 0;
};

// The dialog's controls while it is open.
struct MacroEditorControls {
  platform::Label& title;            // 1057
  platform::ComboBox& placeholders;  // 1032, editable
  platform::ComboBox& speedTags;     // 1033, editable
  MacroTextEdit& text;               // 1029, multi-line
  platform::TextEdit& caption;       // 1030
  platform::TextEdit& colourText;    // 1031, hidden
};

// What the editor asks of its dialog window beyond the controls.
class MacroEditorWindow {
 public:
  virtual ~MacroEditorWindow() = default;
  // The caption edit's text colour; it is redrawn at once.
  virtual void setCaptionColour(platform::Colour colour) = 0;
  // The keyboard focus to the macro text.
  virtual void focusText() = 0;
};

class CMacro {
 public:
  static constexpr std::string_view kDialogCaption = "Edit macro";

  // Exchanged with the controls: set before the dialog opens, read after it ended with OK.
  std::string text;        // 1029
  std::string caption;     // 1030
  std::string title;       // 1057
  std::string colourText;  // 1031

  // "Edit Macro1" ... "Edit Macro11", "Edit Auto CQ".
  static std::string titleOf(int k);

  // The dialog opened: the lists filled, the members shown, the caption in its colour and
  // the focus in the macro text. The controls and the window stay bound until
  // onDialogClosed, which the dialog calls as it goes; the handlers do nothing unbound.
  void onInitDialog(const MacroEditorControls& controls, MacroEditorWindow& window);
  void onDialogClosed();
  // The operator chose item `index` of the placeholder or speed tag list: the item replaces
  // the text's selection (inserted at the caret when nothing is selected).
  void onPlaceholderChosen(int index);
  void onSpeedTagChosen(int index);
  // "Caption": the next palette colour, back to black after magenta.
  void onCaptionButton();
  // OK: the controls' texts into the members. Cancel needs nothing: the members keep what
  // they were given.
  void onOk();

  platform::Colour captionColour() const { return captionColour_; }

 private:
  void insertItem(std::string_view item);

  std::optional<MacroEditorControls> controls_;
  MacroEditorWindow* window_ = nullptr;
  platform::Colour captionColour_ = kLabelPalette[0];
};

}  // namespace sparkwheel

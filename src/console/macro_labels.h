// The twelve macro labels under the QSO fields and the macros they hold: each label's body,
// caption and colour, filled from a settings document and shown on the labels. The twelfth
// is "Auto CQ". The labels report no mouse of their own: the console hit-tests the form's
// mouse against their places in the reference layout, and a left click sends a label's macro,
// a right click edits it, and a mouse resting on one previews its text in the status bar.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/console_form.h"
#include "console/reference_layout.h"
#include "platform/controls.h"
#include "receive/receive_shared.h"
#include "receive/signal_chain.h"
#include "settings/settings_store.h"
#include "transmit/transmit_text.h"

namespace sparkwheel {

inline constexpr int kMacroCount = 12;

// The label colours a macro's colour index picks: black, blue, green, cyan, red, magenta.
inline constexpr std::array<platform::Colour, 6> kLabelPalette{{
    {0, 0, 0},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 0},
    {255, 0, 255},
}};

struct MacroEntry {
  std::string text;     // the body queued for sending
  std::string caption;  // the label's text
  int colourIndex = 0;  // into kLabelPalette, always 0 ... 5
  platform::Colour colour = kLabelPalette[0];
};

// "macro1" ... "macro11", "Auto CQ" for k = 1 ... 12.
std::string defaultMacroCaption(int k);
// "macro3(Shift+F3)>> ", "Auto CQ(Shift+F12)>> ": what the status bar shows before a macro's
// text.
std::string macroPreviewPrefix(int k);

// The label k (1 ... 12) under client point (x, y), 0 for none. The borders belong to no
// label; the row is found first, then the column.
int macroLabelAt(int x, int y, ReferenceScale scale);

// What the labels' actions reach in the station: the transmit pane, the settings document,
// the receiver and the Auto CQ label as the transmit pane enables it.
struct MacroLabelWiring {
  TransmitText& transmit;
  SettingsStore& settings;
  ReceiveShared& receive;
  SignalChain& signal;
  platform::Button& autoCqLabel;  // 1016
};

class MacroLabels {
 public:
  using Labels = std::array<platform::Label*, kMacroCount>;  // 1005 ... 1016, none null

  MacroLabels(const Labels& labels, ConsoleForm& form);
  // Before the first click, edit or mouse move.
  void wire(const MacroLabelWiring& wiring) { wiring_.emplace(wiring); }

  // Macro k, 1 ... 12.
  const MacroEntry& entry(int k) const;

  // Every label with its entry's caption and colour.
  void showAll();
  // A settings document's macros: every body (also an empty one), and each caption and
  // colour index the document sets. An index that is not a number from 0 to 5 is taken as
  // not set: it names no colour of the palette, and the label keeps the colour it has (the
  // document keeps the text, so a save writes it back as it was).
  void applySettings(const SettingsStore& settings);

  // --- the mouse ------------------------------------------------------------------------
  // A left button-down: the label's macro is sent, the label disabled until the button-up.
  // A macro holding "<VK_F1>" leaves the focus in the his-call field, any other the
  // transmit pane; "Auto CQ" marks the Auto CQ run.
  void clickMacroLabel(int x, int y, ReferenceScale scale);
  // A left button-up anywhere on the form: every label enabled again.
  void enableAll();
  // A right button-down: the macro editor on the label's macro, modally; OK stores what
  // changed. Ends with the focus in the transmit pane.
  void editMacroLabel(int x, int y, ReferenceScale scale);
  // The hover preview.
  void onMouseMove(int x, int y, ReferenceScale scale);
  void onHover() { hoverActive_ = true; }
  void onLeave();

  bool hoverActive() const { return hoverActive_; }
  bool leaveTracking() const { return leaveTracking_; }
  // 0 for none, 51 ... 62 for labels 1 ... 12.
  int hoveredLabel() const { return hoveredLabel_; }
  int shownLabel() const { return shownLabel_; }

 private:
  void showColour(int k);
  void setLabelEnabled(int k, bool enabled);
  void showPreview();

  Labels labels_;
  ConsoleForm& form_;
  std::optional<MacroLabelWiring> wiring_;
  std::array<MacroEntry, kMacroCount> entries_;
  bool hoverActive_ = false;
  bool leaveTracking_ = false;
  int hoveredLabel_ = 0;
  int shownLabel_ = 0;
};

}  // namespace sparkwheel

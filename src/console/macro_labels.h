// The twelve macro labels under the QSO fields and the macros they hold: each label's body,
// caption and colour, filled from a settings document and shown on the labels. The twelfth
// is "Auto CQ".
#pragma once

#include <array>
#include <string>

#include "console/console_form.h"
#include "platform/controls.h"
#include "settings/settings_store.h"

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
  int colourIndex = 0;  // into kLabelPalette
  platform::Colour colour = kLabelPalette[0];
};

// "macro1" ... "macro11", "Auto CQ" for k = 1 ... 12.
std::string defaultMacroCaption(int k);

class MacroLabels {
 public:
  using Labels = std::array<platform::Label*, kMacroCount>;  // 1005 ... 1016, none null

  MacroLabels(const Labels& labels, ConsoleForm& form);

  // Macro k, 1 ... 12.
  const MacroEntry& entry(int k) const;

  // Every label with its entry's caption and colour.
  void showAll();
  // A settings document's macros: every body (also an empty one), and each caption and
  // colour index the document sets. An index that is not a number from 0 to 5 is taken as
  // not set: it names no colour of the palette.
  void applySettings(const SettingsStore& settings);

 private:
  void showColour(int k);

  Labels labels_;
  ConsoleForm& form_;
  std::array<MacroEntry, kMacroCount> entries_;
};

}  // namespace sparkwheel

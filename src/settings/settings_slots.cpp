/*
 * Maps slot numbers to names and back through one table built on first use. A lookup by number
 * indexes the table directly, while a lookup by name scans it from the first slot up.
 */
#include "settings/settings_slots.h"

#include <array>
#include <string>

namespace sparkwheel {

namespace {

struct NameTable {
  // Index 0 stays an empty string so that slot n sits at names[n].
  std::array<std::string, kLastSlot + 1> names;

  NameTable() {
    for (int k = 1; k <= 12; ++k) {
      // The three runs fill side by side: k = 12 names slots 12, 24 and 36.
      names[slot::MacroText1 + k - 1] = "MacroText" + std::to_string(k);
      names[slot::MacroLabel1 + k - 1] = "MacroLabel" + std::to_string(k);
      names[slot::MacroColour1 + k - 1] = "MacroColour" + std::to_string(k);
    }
    names[slot::KeyPort] = "KeyPort";
    names[slot::KeyLine] = "KeyLine";
    names[slot::SoundDevice] = "SoundDevice";
    names[slot::NoiseFilter] = "NoiseFilter";
    names[slot::QrmFilter] = "QrmFilter";
    names[slot::ToneFrequency] = "ToneFrequency";
    names[slot::ThresholdAuto] = "ThresholdAuto";
    names[slot::InputVolume] = "InputVolume";
    names[slot::MyCall] = "MyCall";
    names[slot::MyName] = "MyName";
    names[slot::MyQth] = "MyQth";
    names[slot::Others] = "Others";
    names[slot::OptionFlags] = "OptionFlags";
    names[slot::Threshold] = "Threshold";
    names[slot::SoundChannel] = "SoundChannel";
    names[slot::TxSpeed] = "TxSpeed";
    for (int n = slot::Reserved53; n <= slot::Reserved80; ++n) {
      names[n] = "Reserved" + std::to_string(n);
    }
  }
};

const NameTable& table() {
  // Lives until exit and is never changed, so the views slotName returns into it stay valid.
  static const NameTable t;
  return t;
}

}  // namespace

std::string_view slotName(int n) {
  if (!isSlotNumber(n)) return {};
  return table().names[n];
}

int slotNumber(std::string_view name) {
  if (name.empty()) return 0;
  const auto& names = table().names;
  for (int n = kFirstSlot; n <= kLastSlot; ++n) {
    if (names[n] == name) return n;
  }
  return 0;
}

}  // namespace sparkwheel

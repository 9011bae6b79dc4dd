// The one way a setting the operator changed is stored: the settings document implements it,
// and receive, transmit and the links write through it without knowing the document.
#pragma once

#include <string>
#include <string_view>

namespace sparkwheel {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Stores text (UTF-8) into settings slot `slot` (1..80).
  virtual void StoreSetting(int slot, std::string_view text) = 0;
  // The slot's text as UTF-8 ("" when empty or out of range).
  virtual std::string slotText(int slot) const = 0;
};

}  // namespace sparkwheel

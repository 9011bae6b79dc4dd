// How a settings document's key port and key line are applied. Applying again never changes
// what is open or chosen: the document is brought into line with it instead.
#include "settings/settings_slots.h"
#include "transmit/key_line.h"

namespace sparkwheel {

void KeyLine::applyKeyPortSetting(std::string_view value) {
  if (value.empty()) return;
  if (serialOpen() || usbOpen()) {
    const std::string current = currentPort();
    if (value != current) settings_.StoreSetting(slot::KeyPort, current);
    return;
  }
  if (value == kKyrolPort) {
    setCurrentPort(value);
    if (openKeyPort()) {
      portLabel_.setText("KYROLINK");
    } else {
      portLabel_.setText("");
      setCurrentPort("");
    }
    return;
  }
  // Only the names the menu knows: "COM1" ... "COM15".
  for (int n = 1; n <= 15; ++n) {
    if (value != "COM" + std::to_string(n)) continue;
    setCurrentPort(value);
    if (openKeyPort()) portLabel_.setText(std::string(value) + " " + keyLine());
    return;
  }
}

void KeyLine::applyKeyLineSetting(std::string_view value) {
  if (value.empty() || usbOpen()) return;
  bool chosen;
  {
    std::lock_guard lock(choiceMutex_);
    chosen = keyLineChosen_;
  }
  if (!chosen) {
    if (value != "RTS" && value != "DTR") return;
    setKeyLine(value);
    portLabel_.setText(currentPort() + " " + std::string(value));
    std::lock_guard lock(choiceMutex_);
    keyLineChosen_ = true;
    return;
  }
  if (value != keyLine()) settings_.StoreSetting(slot::KeyLine, keyLine());
}

}  // namespace sparkwheel

/*
 * Reads the option string anew on each call and keeps no copy of the letter.
 */
#include "loglinks/link_environment.h"

#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

char loggedModeLetter(const SettingsStore& settings) {
  return OptionString(settings.slotText(slot::OptionFlags)).loggedModeLetter();
}

}  // namespace sparkwheel

#include "loglinks/link_environment.h"

#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

bool hamlogIsLoggingProgram(const SettingsStore& settings) {
  // A document that holds no options (File > New, a file that never had them) leaves the
  // console logging to HamLog, as it does before any options are applied.
  const std::string options = settings.slotText(slot::OptionFlags);
  return options.empty() || OptionString(options).loggingIsHamLog();
}

char loggedModeLetter(const SettingsStore& settings) {
  return OptionString(settings.slotText(slot::OptionFlags)).loggedModeLetter();
}

}  // namespace sparkwheel

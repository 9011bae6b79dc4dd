#include "loglinks/link_environment.h"

#include "settings/settings_slots.h"

namespace sparkwheel {

namespace {
// Positions in the option string (settings slot 49), counted from 0.
constexpr std::size_t kLoggingProgramPosition = 18;
constexpr std::size_t kModePosition = 20;
}  // namespace

bool hamlogIsLoggingProgram(const SettingsStore& settings) {
  const std::string options = settings.slotText(slot::OptionFlags);
  return options.size() > kLoggingProgramPosition && options[kLoggingProgramPosition] == 'H';
}

char loggedModeLetter(const SettingsStore& settings) {
  const std::string options = settings.slotText(slot::OptionFlags);
  return options.size() > kModePosition ? options[kModePosition] : '\0';
}

}  // namespace sparkwheel

/*
 * Builds the console used by the link tests: a station over in-memory services, then its clock,
 * option flags, pane and save button in a known state.
 */
#include "loglinks/support/console_fixture.h"

#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel::testing {

std::string optionString(char loggingProgram, char mode) {
  OptionString options;
  options.set(OptionString::kLoggingProgram, loggingProgram);
  options.set(OptionString::kLoggedMode, mode);
  return options.text();
}

// Runs while the members are being initialised, so it may use only those declared before the
// station, not the references after it.
std::unique_ptr<Station> ConsoleFixture::makeStation() {
  return std::make_unique<Station>(c.controls(),
                                   StationServices{ui, keyingTimer, clock, audio, ports, libraries,
                                                   shell, bus, files, codePage, encoder, timer},
                                   windowless);
}

ConsoleFixture::ConsoleFixture(char loggingProgram, char mode) {
  // Local time is nine hours ahead of UTC, so a mix-up of the two shows.
  clock.setLocalTime({2026, 12, 22, 21, 5, 30, 2});
  clock.setUtcTime({2026, 12, 22, 12, 5, 30, 2});
  station->document().StoreSetting(slot::OptionFlags, optionString(loggingProgram, mode));
  station->receivePaneWriter().clear();
  save.setEnabled(false);
}

std::vector<std::string> ConsoleFixture::boxTexts() const {
  std::vector<std::string> out;
  for (const auto& shown : messageBox.shown()) out.push_back(shown.text);
  return out;
}

}  // namespace sparkwheel::testing

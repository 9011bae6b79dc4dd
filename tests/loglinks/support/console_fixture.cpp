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

ConsoleFixture::ConsoleFixture(char loggingProgram, char mode) {
  settings.StoreSetting(slot::OptionFlags, optionString(loggingProgram, mode));
  receivePane.insert("RX> ");
  clock.setLocalTime({2026, 12, 22, 21, 5, 30, 2});
  clock.setUtcTime({2026, 12, 22, 12, 5, 30, 2});
  save.setEnabled(false);
  const LinkEnvironment env{
      bus,
      0,
      ui,
      paneWriter,
      messageBox,
      receive,
      settings,
      clock,
      codePage,
      encoder,
      QsoControls{hisCall, hisName, hisQth, reportSent, reportReceived, save},
      logged,
      *this,
  };
  // The window exists before the links so they can name it as the sender.
  console = bus.createWindow("Sparkwheel", "Sparkwheel",
                             [this](platform::WindowHandle, const platform::WindowMessage& m) {
                               if (logger32 && logger32->handleMessage(m)) return 0;
                               if (hamlog && hamlog->handleMessage(m)) return 1;
                               unhandled.push_back(m);
                               return 0;
                             });
  LinkEnvironment withWindow = env;
  withWindow.console = console;
  logger32 = std::make_unique<Logger32Link>(withWindow, timer);
  hamlog = std::make_unique<HamLogLink>(withWindow);
}

std::vector<std::string> ConsoleFixture::boxTexts() const {
  std::vector<std::string> out;
  for (const auto& shown : messageBox.shown()) out.push_back(shown.text);
  return out;
}

}  // namespace sparkwheel::testing

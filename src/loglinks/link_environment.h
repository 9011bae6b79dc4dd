// What the logging links reach in the console: the bus and the console's own window, the QSO
// controls, the receive pane's writer and the message box, the clock and the code page. The console
// binds real widgets behind these; tests pass memory controls.
#pragma once

#include <string>

#include "platform/ansi_encoder.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "platform/window_messages.h"
#include "receive/receive_pane_writer.h"
#include "receive/receive_shared.h"
#include "settings/settings_store.h"

namespace sparkwheel {

struct QsoControls {
  platform::TextEdit& hisCall;         // 1029
  platform::TextEdit& hisName;         // 1030
  platform::TextEdit& hisQth;          // 1031
  platform::ComboBox& reportSent;      // 1032
  platform::ComboBox& reportReceived;  // 1033
  platform::Button& save;              // 1002
};

// What the links ask of the console and the receive chain around a hand-off. The station
// implements it; every operation is required, so a console that misses one does not build.
class ConsoleHooks {
 public:
  virtual ~ConsoleHooks() = default;
  virtual void focusTransmitPane() = 0;    // after a QSO hand-off
  virtual void applyFocusRule() = 0;       // after a save
  virtual void restartSpeedSamples() = 0;  // the decoder's speed samples start again
};

// The console's side of the QSO being logged, whichever program logs it: the operator may
// switch programs in the middle of a contact, and the SAVE button and the keyboard flags are
// the console's, not a program's.
struct LoggedQso {
  bool qsoSent = false;          // a hand-off completed: SAVE is allowed
  std::string lastLoggedCall;    // the call last handed to HamLog with its enter command
  bool qsoFromKeyboard = false;  // F6, "<VK_F6>": the next hand-off failure goes to the pane
  bool saveFromMacro = false;    // "<VK_F7>": the next save failure goes to the pane
};

struct LinkEnvironment {
  platform::WindowMessages& bus;
  platform::WindowHandle console;  // the console's window: sender of every command
  platform::UiDispatcher& ui;
  ReceivePaneWriter& receivePane;  // the one writer of the receive pane (1036)
  platform::MessageBox& messageBox;
  ReceiveShared& receive;
  const SettingsStore& settings;
  const platform::Clock& clock;
  const platform::NarrowCodePage& codePage;  // replies from HamLog
  const platform::AnsiEncoder& encoder;      // texts to HamLog
  QsoControls qso;
  LoggedQso& logged;
  ConsoleHooks& hooks;
};

// The logged mode, from the option string (settings slot 49). Which program logs is the
// station's: the one the options in force chose.
char loggedModeLetter(const SettingsStore& settings);  // position 20, 0 when missing

}  // namespace sparkwheel

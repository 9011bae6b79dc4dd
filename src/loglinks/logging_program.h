// The logging program the console hands its contacts to. HamLog and Logger32 each have a
// driver behind this one interface; the station picks the driver by the options at every
// press, so the operator can change programs between two presses without the console
// knowing which one it talks to.
//
// Threads: the UI thread.
#pragma once

#include "loglinks/link_environment.h"

namespace sparkwheel {

class LoggingProgram {
 public:
  virtual ~LoggingProgram() = default;
  LoggingProgram(const LoggingProgram&) = delete;
  LoggingProgram& operator=(const LoggingProgram&) = delete;

  // QSO (the button, F6, the "<VK_F6>" tag, Enter after live capture): the QSO fields go to
  // the program; a completed hand-off focuses the transmit pane and enables SAVE.
  virtual void sendQsoToLog() = 0;
  // SAVE (the button, F7, the "<VK_F7>" tag): the program stores its entry.
  virtual void saveQsoInLog() = 0;
  // Clear (the button, Esc): the program's entry starts again and the QSO fields are emptied.
  virtual void clearQso() = 0;

  // F6 and the "<VK_F6>" tag / the "<VK_F7>" tag: the next failure of a hand-off / of a save
  // is reported in the receive pane instead of a box. The flag is cleared only by that
  // report: after a run that succeeded it stays set for the next failure, whoever starts it.
  void setQsoFromKeyboard() { env_.logged.qsoFromKeyboard = true; }
  void setSaveFromMacro() { env_.logged.saveFromMacro = true; }
  bool qsoFromKeyboard() const { return env_.logged.qsoFromKeyboard; }
  bool saveFromMacro() const { return env_.logged.saveFromMacro; }
  bool qsoSent() const { return env_.logged.qsoSent; }
  const std::string& lastLoggedCall() const { return env_.logged.lastLoggedCall; }

 protected:
  explicit LoggingProgram(const LinkEnvironment& env) : env_(env) {}

  // The end of a completed hand-off: focus to the transmit pane, SAVE enabled, qsoSent.
  void endHandOff();
  // The QSO fields emptied, no call handed over, SAVE disabled; the report combos stay.
  void resetQso();

  LinkEnvironment env_;
};

}  // namespace sparkwheel

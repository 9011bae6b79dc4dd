/*
 * Keeps the SAVE button and qsoSent in step: both go on when a hand-off ends, both off when the
 * fields are emptied.
 */
#include "loglinks/logging_program.h"

namespace sparkwheel {

void LoggingProgram::endHandOff() {
  env_.hooks.focusTransmitPane();
  env_.qso.save.setEnabled(true);
  env_.logged.qsoSent = true;
}

void LoggingProgram::resetQso() {
  env_.qso.hisCall.setText("");
  env_.qso.hisName.setText("");
  env_.qso.hisQth.setText("");
  env_.logged.lastLoggedCall.clear();
  env_.logged.qsoSent = false;
  env_.qso.save.setEnabled(false);
}

}  // namespace sparkwheel

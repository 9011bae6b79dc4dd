// Ctrl-C (SIGINT) and SIGTERM end a run cleanly: the decoding loops see the request, the text
// decoded so far is finished and written, and the program exits. A second signal ends the
// program at once, in case the first one's way out hangs.
#pragma once

namespace sparkwheel::decode {

void installStopSignals();
// The signal that asked the run to stop; 0 while none has.
int stopSignal();

}  // namespace sparkwheel::decode

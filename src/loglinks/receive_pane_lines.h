// The two ways the links write the receive pane, both carried out on the UI thread.
#pragma once

#include <string_view>

#include "loglinks/link_environment.h"

namespace sparkwheel {

// A status line at the end of the pane, in its current format; the operator's caret or
// selection elsewhere in the pane stays where it was.
void reportLine(const LinkEnvironment& env, std::string_view line);

// A failure the operator should not miss: a new line in the unsendable-text format (red, all
// capitals) and a beep. echoMode becomes unsendable, so the next received text starts its own
// "RX> " line in the normal format.
void reportFailure(const LinkEnvironment& env, std::string_view text);

}  // namespace sparkwheel

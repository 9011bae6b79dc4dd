// The links' two kinds of receive-pane lines, carried over to the UI thread and written by the
// pane's one writer, which owns their formats.
#pragma once

#include <string_view>

#include "loglinks/link_environment.h"

namespace sparkwheel {

// A status line at the end of the pane, in its current format; the operator's caret or
// selection elsewhere in the pane stays where it was.
void reportLine(const LinkEnvironment& env, std::string_view line);

// A failure the operator should not miss: a new line in red capitals and a beep. The next
// received text starts its own "RX> " line in the normal format.
void reportFailure(const LinkEnvironment& env, std::string_view text);

}  // namespace sparkwheel

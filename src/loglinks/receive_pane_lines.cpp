/*
 * Passes each pane write to invokeSync as a lambda capturing by reference, so it must finish
 * before the function returns.
 */
#include "loglinks/receive_pane_lines.h"

namespace sparkwheel {

void reportLine(const LinkEnvironment& env, std::string_view line) {
  env.ui.invokeSync([&] { env.receivePane.reportLine(line); });
}

void reportFailure(const LinkEnvironment& env, std::string_view text) {
  env.ui.invokeSync([&] { env.receivePane.reportFailure(text, env.messageBox); });
}

}  // namespace sparkwheel

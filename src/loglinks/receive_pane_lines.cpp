#include "loglinks/receive_pane_lines.h"

namespace sparkwheel {

namespace {
constexpr platform::TextFormat kFailureFormat{{255, 50, 50}, true};
}  // namespace

void reportLine(const LinkEnvironment& env, std::string_view line) {
  env.ui.invokeSync([&] {
    platform::RichTextPane& pane = env.receivePane;
    // The line goes to the end: a search line every few seconds must not replace received
    // text the operator has selected (say a call to pick up), nor split it at the caret.
    const auto [start, end] = pane.selection();
    const bool atEnd = start == end && end == pane.length();
    pane.setCaret(-1);
    pane.insert(line);
    if (!atEnd) pane.setSelection(start, end);
  });
}

void reportFailure(const LinkEnvironment& env, std::string_view text) {
  env.ui.invokeSync([&] {
    platform::RichTextPane& pane = env.receivePane;
    pane.setCaret(-1);
    pane.insert("\r\n");
    pane.setInsertionFormat(kFailureFormat);
    env.receive.echoMode.store(kEchoUnsendable);
    env.messageBox.beep();
    pane.insert(text);
  });
}

}  // namespace sparkwheel

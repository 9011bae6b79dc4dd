/*
 * Writes prompts, received text, echoes and reports into one pane, and picks the format and any
 * new line by what was written last. That memory is shared_.echoMode: a method that opens a turn
 * reads it first, then stores its own kind for the next writer. startReceiveTurn has to run before
 * insertReceived, which sets neither format nor mode.
 */
#include "receive/receive_pane_writer.h"

namespace sparkwheel {

void ReceivePaneWriter::turn(std::string_view to) {
  // One load into t, so the null check and the call use the same pointer even if setTranscript
  // swaps it meanwhile.
  if (TranscriptHook* t = transcript_.load(); t != nullptr && t->transcriptOn()) {
    t->writeTranscriptTurn(to);
  }
}

void ReceivePaneWriter::clear() {
  pane_.clear();
  pane_.setInsertionFormat(kReceiveFormat);
  pane_.setCaret(0);
  pane_.insert(kPaneStart);
  shared_.echoMode.store(kEchoReceived, std::memory_order_relaxed);
}

bool ReceivePaneWriter::startReceiveTurn() {
  pane_.setCaret(-1);
  if (shared_.echoMode.load(std::memory_order_relaxed) == kEchoReceived) return false;
  pane_.setInsertionFormat(kReceiveFormat);
  turn("RX");
  pane_.insert(kReceivePrefix);
  pane_.setCaret(-1);
  shared_.echoMode.store(kEchoReceived, std::memory_order_relaxed);
  return true;
}

void ReceivePaneWriter::insertReceived(std::string_view text) {
  pane_.setCaret(-1);
  pane_.insert(text);
}

void ReceivePaneWriter::insertHeld(std::string_view text) {
  pane_.setCaret(-1);
  // This runs for an empty text too, so the next received text then opens no new line.
  if (shared_.echoMode.load(std::memory_order_relaxed) != kEchoReceived) {
    pane_.setInsertionFormat(kReceiveFormat);
    shared_.echoMode.store(kEchoReceived, std::memory_order_relaxed);
  }
  if (!text.empty()) pane_.insert(text);
}

void ReceivePaneWriter::echoSent(std::string_view text) {
  pane_.setCaret(-1);
  const int mode = shared_.echoMode.load();
  // After an unsendable character only the format changes back; the new line is for a turn that
  // follows received text.
  if (mode != kEchoTransmit) {
    pane_.setInsertionFormat(kTransmitFormat);
    if (mode == kEchoReceived) {
      turn("TX");
      pane_.insert(kEchoPrefix);
      pane_.setCaret(-1);
    }
  }
  shared_.echoMode.store(kEchoTransmit);
  pane_.insert(text);
}

void ReceivePaneWriter::echoUnsendable(std::string_view text) {
  pane_.setCaret(-1);
  const int mode = shared_.echoMode.load();
  if (mode < kEchoUnsendable) {
    if (mode == kEchoReceived) {
      // The prefix goes in with the transmit format, and red is set after it, so only the
      // character itself is red.
      pane_.setInsertionFormat(kTransmitFormat);
      turn("TX");
      pane_.insert(kEchoPrefix);
      pane_.setCaret(-1);
    }
    pane_.setInsertionFormat(kUnsendableFormat);
  }
  shared_.echoMode.store(kEchoUnsendable);
  pane_.insert(text);
}

void ReceivePaneWriter::reportLine(std::string_view line) {
  // The line goes to the end: a search line every few seconds must not replace received text
  // the operator has selected (say a call to pick up), nor split it at the caret.
  const auto [start, end] = pane_.selection();
  const bool atEnd = start == end && end == pane_.length();
  pane_.setCaret(-1);
  pane_.insert(line);
  if (!atEnd) pane_.setSelection(start, end);
}

void ReceivePaneWriter::reportFailure(std::string_view text, platform::MessageBox& beeper) {
  pane_.setCaret(-1);
  pane_.insert("\r\n");
  pane_.setInsertionFormat(kUnsendableFormat);
  // With this mode startReceiveTurn will set the receive format again and write its prefix.
  shared_.echoMode.store(kEchoUnsendable);
  beeper.beep();
  pane_.insert(text);
}

}  // namespace sparkwheel

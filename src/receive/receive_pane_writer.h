// Everything that is written into the receive pane goes through here: the prompt, received
// text's turn, the echo of sent text, the echo of a character that could not be keyed, the
// status lines and the failure lines of the logging links. Each character format is defined
// once, and the turn bookkeeping (echoMode, the transcript's turn change) lives in one place.
//
// Every operation touches the pane directly: call it on the UI thread or inside a
// UiDispatcher request (the capture thread and the keying timer already hold one when they
// write).
#pragma once

#include <atomic>
#include <string_view>

#include "platform/controls.h"
#include "receive/receive_shared.h"
#include "receive/transcript_hook.h"

namespace sparkwheel {

class ReceivePaneWriter {
 public:
  static constexpr std::string_view kPaneStart = "RX> ";
  static constexpr std::string_view kReceivePrefix = "\r\nRX> ";
  static constexpr std::string_view kEchoPrefix = "\r\nTX> ";
  // Black as typed; blue capitals; red capitals (also the links' failure lines).
  static constexpr platform::TextFormat kReceiveFormat{};
  static constexpr platform::TextFormat kTransmitFormat{{0, 0, 255}, true};
  static constexpr platform::TextFormat kUnsendableFormat{{255, 50, 50}, true};

  ReceivePaneWriter(platform::RichTextPane& pane, ReceiveShared& shared)
      : pane_(pane), shared_(shared) {}

  platform::RichTextPane& pane() { return pane_; }

  // The transcript whose turn changes with the pane's; nullptr for none. Any thread.
  void setTranscript(TranscriptHook* transcript) { transcript_.store(transcript); }

  // Leaves exactly "RX> " in the pane, in the receive format.
  void clear();
  // Before received text: "\r\nRX> " when the last insertion was not received text (and
  // the transcript turns to "RX"). True when the prefix was written.
  bool startReceiveTurn();
  // Received text at the end of the pane (after startReceiveTurn).
  void insertReceived(std::string_view text);
  // Text held back while the operator had the pane focused, at the end of the pane: in the
  // receive format after echo, but without a new "RX> " line or a transcript turn.
  void insertHeld(std::string_view text);
  // A sent character: after received text a new "TX> " line (the transcript turns to "TX"),
  // in the transmit format.
  void echoSent(std::string_view text);
  // A character that could not be keyed, in red; a new "TX> " line after received text.
  void echoUnsendable(std::string_view text);
  // A status line at the end of the pane in the current format; the operator's caret or
  // selection elsewhere stays where it was.
  void reportLine(std::string_view line);
  // A failure the operator should not miss: a new line in red capitals, and a beep. The next
  // received text starts its own "RX> " line.
  void reportFailure(std::string_view text, platform::MessageBox& beeper);

 private:
  void turn(std::string_view to);

  platform::RichTextPane& pane_;
  ReceiveShared& shared_;
  std::atomic<TranscriptHook*> transcript_{nullptr};
};

}  // namespace sparkwheel

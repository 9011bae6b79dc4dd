// Received text into the receive pane: the live call capture into the his-call field, the
// hold buffer while the operator has the pane focused, and clearing the pane. The pane itself
// is written through the station's one ReceivePaneWriter, which owns the prompt, the receive
// prefix after transmit echo, the receive format and the transcript's turn change.
//
// The writers run on the capture thread; every control operation is a synchronous request
// through the UI dispatcher. The hold and capture state are shared with the UI thread and
// the keying engine and sit behind one small mutex.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "receive/receive_pane_writer.h"
#include "receive/receive_shared.h"

namespace sparkwheel {

class ReceivedText {
 public:
  static constexpr std::string_view kCaptionIdle = "HisCall (F1)";
  static constexpr std::string_view kCaptionCapturing = "HisCall";
  // Texts accepted before the capture ends by itself.
  static constexpr int kCaptureLimit = 15;

  ReceivedText(ReceiveShared& shared, platform::UiDispatcher& ui, ReceivePaneWriter& paneWriter,
               platform::TextEdit& hisCall, platform::Label& hisCallCaption);

  // One decoded character's table text ("E", "CQ", "? ").
  void appendReceivedText(std::string_view text);
  void appendWordSpace();
  // Leaves exactly "RX> " in the pane, in the receive format.
  void clearReceivePane();

  // "<CALLGET>": the next decoded texts fill the his-call field.
  void startCallCapture();
  // Ends the capture and gives the caption back.
  void endCallCapture();
  bool callCaptureActive() const { return captureActive_.load(std::memory_order_relaxed); }

  // While holding (the receive pane has the focus) text collects in the hold buffer.
  void setHolding(bool holding);
  bool holding() const;
  // The held text, emptying the buffer.
  std::string takeHeld();
  // The operator put the focus into the pane: from now on text is held, starting from an
  // empty buffer (a hold already running keeps what it has).
  void startHold();
  // The focus left the pane: the held text goes to the end of the pane and text flows again.
  // One request, so nothing decoded meanwhile can slip between the buffer and the pane.
  void endHold();
  // What is held so far.
  std::string holdBuffer() const;

 private:
  // Runs on the UI thread: the capture rules for one text.
  void applyCaptureRules(std::string_view text);

  ReceiveShared& shared_;
  platform::UiDispatcher& ui_;
  ReceivePaneWriter& writer_;
  platform::TextEdit& hisCall_;
  platform::Label& hisCallCaption_;

  mutable std::mutex mutex_;  // holding_, held_, captureCount_
  bool holding_ = false;
  std::string held_;
  int captureCount_ = 0;
  std::atomic<bool> captureActive_{false};
};

}  // namespace sparkwheel

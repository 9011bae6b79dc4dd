// Received text into the receive pane: the receive prefix after transmit echo, the turn
// change of the transcript, the live call capture into the his-call field, the hold buffer
// while the operator has the pane focused, and clearing the pane.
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
#include "receive/receive_shared.h"
#include "receive/transcript_hook.h"

namespace sparkwheel {

class ReceivedText {
 public:
  static constexpr std::string_view kPaneStart = "RX> ";
  static constexpr std::string_view kReceivePrefix = "\r\nRX> ";
  static constexpr std::string_view kCaptionIdle = "HisCall (F1)";
  static constexpr std::string_view kCaptionCapturing = "HisCall";
  // Texts accepted before the capture ends by itself.
  static constexpr int kCaptureLimit = 15;

  ReceivedText(ReceiveShared& shared, platform::UiDispatcher& ui,
               platform::RichTextPane& receivePane, platform::TextEdit& hisCall,
               platform::Label& hisCallCaption);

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

  // The transcript whose turn changes to "RX" when received text follows transmit echo;
  // nullptr for none. The hook must outlive its use here.
  void setTranscript(TranscriptHook* transcript);

  static platform::TextFormat receiveFormat() { return {}; }  // black, as typed

 private:
  // Runs on the UI thread: the receive prefix when the last insertion was not received text.
  // Returns true when the prefix was inserted.
  bool startReceiveTurnLocked();
  // Runs on the UI thread: the capture rules for one text.
  void applyCaptureRules(std::string_view text);

  ReceiveShared& shared_;
  platform::UiDispatcher& ui_;
  platform::RichTextPane& pane_;
  platform::TextEdit& hisCall_;
  platform::Label& hisCallCaption_;

  mutable std::mutex mutex_;  // holding_, held_, captureCount_
  bool holding_ = false;
  std::string held_;
  int captureCount_ = 0;
  std::atomic<bool> captureActive_{false};
  std::atomic<TranscriptHook*> transcript_{nullptr};
};

}  // namespace sparkwheel

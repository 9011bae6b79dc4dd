/*
 * Routes decoded text to the hold buffer or the pane, and feeds it to the call capture on the way.
 * Each append runs as one dispatcher request: it looks at holding_ first, then at receiveEnabled,
 * and only then opens the receive turn and inserts. mutex_ guards the hold and capture state and
 * is taken inside the requests, so no thread here waits for the dispatcher while owning it.
 */
#include "receive/received_text.h"

namespace sparkwheel {

namespace {
// Whole-text ordinal comparison, as the capture rules compare decoded texts.
bool between(std::string_view text, std::string_view low, std::string_view high) {
  // Texts longer than one character can pass: "CQ" lies between "A" and "R", while "RA" sorts
  // after "R" and fails.
  return text >= low && text <= high;
}
}  // namespace

ReceivedText::ReceivedText(ReceiveShared& shared, platform::UiDispatcher& ui,
                           ReceivePaneWriter& paneWriter, platform::TextEdit& hisCall,
                           platform::Label& hisCallCaption)
    : shared_(shared),
      ui_(ui),
      writer_(paneWriter),
      hisCall_(hisCall),
      hisCallCaption_(hisCallCaption) {}

void ReceivedText::appendReceivedText(std::string_view text) {
  ui_.invokeSync([&] {
    {
      // The lock ends with this inner block because applyCaptureRules takes the same mutex, which
      // is not recursive.
      std::lock_guard lock(mutex_);
      if (holding_) {
        held_ += text;
        return;
      }
    }
    if (!shared_.receiveEnabled.load(std::memory_order_relaxed)) return;
    writer_.startReceiveTurn();
    if (captureActive_.load(std::memory_order_relaxed)) applyCaptureRules(text);
    writer_.insertReceived(text);
  });
}

void ReceivedText::appendWordSpace() {
  ui_.invokeSync([&] {
    {
      std::lock_guard lock(mutex_);
      if (holding_) {
        held_ += ' ';
        return;
      }
    }
    // A space decoded while sending would land inside the transmit echo (and with echo
    // showing, open a receive turn in the middle of it), so it goes the way of the text.
    if (!shared_.receiveEnabled.load(std::memory_order_relaxed)) return;
    // A freshly written prefix already ends in a space, so the decoded one is added only when no
    // prefix was needed.
    if (!writer_.startReceiveTurn()) writer_.insertReceived(" ");
  });
}

void ReceivedText::clearReceivePane() {
  ui_.invokeSync([&] { writer_.clear(); });
}

void ReceivedText::applyCaptureRules(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Checked again under the lock, since the capture can have ended after the caller's look at the
  // flag.
  if (!captureActive_.load(std::memory_order_relaxed)) return;
  bool accepted = false;
  std::string field;
  // captureCount_ counts accepted texts, not characters. In case 0 field stays empty, so the first
  // text replaces whatever the his-call field showed.
  switch (captureCount_) {
    case 0:
      accepted = text == "J" || text == "7" || text == "8";
      break;
    case 1:
      field = hisCall_.text();
      accepted = field == "J" ? between(text, "A", "R") : between(text, "J", "N");
      break;
    case 2:
      field = hisCall_.text();
      accepted = between(text, "0", "9");
      break;
    default:
      field = hisCall_.text();
      accepted = true;
      break;
  }
  if (!accepted) {
    // A rejected text restarts the capture but does not end it, and is not itself tried as a first
    // text: after "J", a "7" empties the field and the next text is judged by case 0.
    hisCall_.setText("");
    captureCount_ = 0;
    return;
  }
  field += text;
  hisCall_.setText(field);
  if (++captureCount_ >= kCaptureLimit) {
    // The caption tells the operator the capture is live, so it goes back with the capture.
    captureActive_.store(false, std::memory_order_relaxed);
    captureCount_ = 0;
    hisCallCaption_.setText(kCaptionIdle);
  }
}

void ReceivedText::startCallCapture() {
  ui_.invokeSync([&] {
    std::lock_guard lock(mutex_);
    captureCount_ = 0;
    captureActive_.store(true, std::memory_order_relaxed);
    hisCallCaption_.setText(kCaptionCapturing);
  });
}

void ReceivedText::endCallCapture() {
  ui_.invokeSync([&] {
    std::lock_guard lock(mutex_);
    captureCount_ = 0;
    captureActive_.store(false, std::memory_order_relaxed);
    hisCallCaption_.setText(kCaptionIdle);
  });
}

void ReceivedText::setHolding(bool holding) {
  std::lock_guard lock(mutex_);
  holding_ = holding;
}

bool ReceivedText::holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

void ReceivedText::startHold() {
  std::lock_guard lock(mutex_);
  if (holding_) return;
  holding_ = true;
  held_.clear();
}

void ReceivedText::endHold() {
  ui_.invokeSync([&] {
    // takeHeld locks and releases the mutex itself, so it has to finish before the lock below is
    // taken.
    writer_.insertHeld(takeHeld());
    std::lock_guard lock(mutex_);
    holding_ = false;
  });
}

std::string ReceivedText::holdBuffer() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::string ReceivedText::takeHeld() {
  std::lock_guard lock(mutex_);
  std::string out;
  out.swap(held_);
  return out;
}

}  // namespace sparkwheel

// Everything the station sends passes through the transmit pane. This is how text gets there
// (macros and keyboard commands through queueForSending, with placeholders replaced by the
// QSO fields and own data), what the control tags at the send position do, and how the pane
// is cleared. The pane always begins with "TX> ".
//
// queueForSending, expandPlaceholders, clearTransmitPane and txClear are UI-thread
// operations; processSendTags runs inside the keying engine's UI requests.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/controls.h"
#include "receive/receive_shared.h"
#include "settings/option_string.h"
#include "transmit/keying_state.h"

namespace sparkwheel {

// The console's controls this part reads and writes.
struct TransmitControls {
  platform::RichTextPane& transmitPane;
  platform::TextEdit& hisCall;
  platform::TextEdit& hisName;
  platform::TextEdit& hisQth;
  platform::ComboBox& hisRst;
  platform::ComboBox& myRst;
  platform::ComboBox& greeting;  // "GM", "GA", "GE", "AUTO"
  platform::TrackBar& txSpeedSlider;
  platform::Label& txSpeedLabel;
  platform::Button& autoCqLabel;
};

// Own station data and the option string: the console's copies of settings slots 45 to 49,
// before a settings file is applied the console's defaults.
struct OwnData {
  std::string myCall, myName, myQth, others;
  OptionString optionString;
};

// What the tags and the "TX Clear" button reach in other parts of the station. Called inside
// the keying engine's UI requests (the tags) or on the UI thread (TX Clear).
class SendTagActions {
 public:
  virtual ~SendTagActions() = default;
  virtual void remeasureSpeed() = 0;       // "<VK_F5>": the decoder measures the speed anew
  virtual void qsoFromTag() = 0;           // "<VK_F6>": "QSO (F6)" with its from-tag flag
  virtual void saveFromTag() = 0;          // "<VK_F7>": "SAVE (F7)" with its from-tag flag
  virtual void startCallCapture() = 0;     // "<CALLGET>": live call capture and its caption
  virtual void restartSpeedSamples() = 0;  // the decoder's speed samples start again
};

class TransmitText {
 public:
  static constexpr std::string_view kPanePrefix = "TX> ";
  static constexpr int kMaxSpeedStep = 31;

  TransmitText(KeyingState& state, ReceiveShared& receive, TransmitControls controls,
               const platform::Clock& clock, SendTagActions& actions);

  void setOwnData(OwnData own);
  OwnData ownData() const;

  // Placeholders replaced in table order, values read at that moment; trimmed.
  std::string expandPlaceholders(std::string_view text) const;
  // "GM", "GA" or "GE" for a local hour by the greeting hours of the option string.
  std::string greetingForHour(int hour) const;
  // Ends a running Auto CQ, expands, turns to capitals and appends to the pane.
  void queueForSending(std::string_view text);
  // Consumes the control tags at the send position; true when it consumed any.
  bool processSendTags();
  void clearTransmitPane();
  // The "TX Clear" button: clear the pane, restart the speed sampling, listen again.
  void txClear();

  // The transmit speed slider to step (clamped), then the transmit speed update.
  void setTransmitSpeed(int step);
  // txSpeedStep := the slider position; the label shows the speed of the step and weights.
  void transmitSpeedUpdate();
  // A manual speed change or "RX=TX" drops the speed the tags saved, without restoring it.
  void forgetSavedSpeed() { speedSaved_.store(false); }

  void setAutoCqActive(bool active) { autoCqActive_.store(active); }
  bool autoCqActive() const { return autoCqActive_.load(); }

 private:
  void applySpeedTag(int delta);

  KeyingState& state_;
  ReceiveShared& receive_;
  TransmitControls controls_;
  const platform::Clock& clock_;
  SendTagActions& actions_;
  OwnData own_;  // UI thread

  std::atomic<bool> autoCqActive_{false};
  std::atomic<bool> speedSaved_{false};
  std::atomic<int> savedSpeedStep_{0};
};

// The placeholders in their replacement order (case-sensitive), and the control tags (in the
// capitals the pane holds them in): for the programs that list them and warn of a word in
// angle brackets that is neither.
std::vector<std::string_view> placeholderNames();
std::vector<std::string_view> controlTagNames();

// Upper case as the transmit pane's style makes it: ASCII letters only, the rest unchanged.
std::string toTransmitCapitals(std::string_view text);

}  // namespace sparkwheel

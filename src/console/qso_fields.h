// The QSO fields (his call, name and QTH, the two reports) filled without typing: a word
// clicked in the receive pane goes into the next field the operator clicks, a stretch
// selected there goes in as plain text through the hidden transfer field, and F4 picks the
// newest call sign out of the received text. Also the fields' focus bookkeeping and the
// recall of a field's last value (Down arrow), the report reset and the end of Auto CQ when
// a call is entered, and the receive pane's hold while the operator works in it.
//
// UI thread only; callChanged may also run inside a request the UI dispatcher serves (the
// live call capture writes the his-call field from the capture thread that way).
#pragma once

#include <string>
#include <string_view>

#include "console/input_events.h"
#include "platform/clipboard.h"
#include "platform/controls.h"

namespace sparkwheel {

class Station;

// The controls the fields' rules read and write.
struct QsoFieldControls {
  platform::RichTextPane& receivePane;  // 1036
  platform::TextEdit& hisCall;          // 1029
  platform::TextEdit& hisName;          // 1030
  platform::TextEdit& hisQth;           // 1031
  platform::ComboBox& hisRst;           // 1032
  platform::ComboBox& myRst;            // 1033
  platform::Button& autoCq;             // 1016
  platform::TextEdit& transferField;    // 1044, hidden
};

class QsoFields {
 public:
  enum class Field { Call, Name, Qth };

  // The report both report boxes go back to for a new call.
  static constexpr std::string_view kFreshReport = "5NN";
  // Received characters F4 looks back through.
  static constexpr int kCaptureWindow = 30;
  // The longest word a click takes; the pane's first characters are its prompt "RX> ".
  static constexpr int kMaxClickedWord = 15;
  static constexpr int kPromptLength = 4;

  // Only references are kept: the station may still be under construction.
  QsoFields(const QsoFieldControls& controls, platform::Clipboard& clipboard, Station& station);

  // A focus report of any control: the three fields' and the receive pane's are taken.
  void onFocus(const FocusEvent& event);
  void fieldFocusGained(Field field);
  void fieldFocusLost(Field field);
  void receivePaneFocusGained();
  void receivePaneFocusLost();
  // The his-call field's text changed, by typing or by the program.
  void callChanged();

  // Down arrow: the field that has the focus (call, then name, then QTH) gets back the text
  // it had when it last lost the focus, if it is empty now. False when no field has the focus
  // or that field is not empty.
  bool recall();
  // F4: the newest call sign in the last received characters into the his-call field. False
  // when none was found (the field is left alone).
  bool captureCallFromReceivePane();

  const std::string& pendingWord() const { return pendingWord_; }
  bool hasFocus(Field field) const { return state(field).focus; }
  const std::string& lastValue(Field field) const { return state(field).last; }

 private:
  struct FieldState {
    bool focus = false;
    std::string last;
  };
  FieldState& state(Field field) { return fields_[static_cast<int>(field)]; }
  const FieldState& state(Field field) const { return fields_[static_cast<int>(field)]; }
  platform::TextEdit& edit(Field field);
  void copySelectionToTransferField(int start, int end);
  void takeClickedWord(int caret);

  const QsoFieldControls controls_;
  platform::Clipboard& clipboard_;
  Station& station_;
  std::string pendingWord_;
  FieldState fields_[3];
};

}  // namespace sparkwheel

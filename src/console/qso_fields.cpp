#include "console/qso_fields.h"

#include <algorithm>

#include "console/call_sign.h"
#include "console/ids.h"
#include "platform/utf8.h"
#include "station/station.h"

namespace sparkwheel {

namespace {

std::string slice(const std::u32string& text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return platform::utf32ToUtf8(std::u32string_view(text).substr(from, count));
}

}  // namespace

QsoFields::QsoFields(const QsoFieldControls& controls, platform::Clipboard& clipboard,
                     Station& station)
    : controls_(controls), clipboard_(clipboard), station_(station) {}

platform::TextEdit& QsoFields::edit(Field field) {
  switch (field) {
    case Field::Call:
      return controls_.hisCall;
    case Field::Name:
      return controls_.hisName;
    case Field::Qth:
      break;
  }
  return controls_.hisQth;
}

// --- the fields' focus -----------------------------------------------------------------------

void QsoFields::onFocus(const FocusEvent& event) {
  Field field = Field::Call;
  switch (event.controlId) {
    case ids::kReceivePane:
      if (event.gained) {
        receivePaneFocusGained();
      } else {
        receivePaneFocusLost();
      }
      return;
    case ids::kHisCallEdit:
      break;
    case ids::kHisNameEdit:
      field = Field::Name;
      break;
    case ids::kHisQthEdit:
      field = Field::Qth;
      break;
    default:
      return;
  }
  if (event.gained) {
    fieldFocusGained(field);
  } else {
    fieldFocusLost(field);
  }
}

void QsoFields::fieldFocusGained(Field field) {
  // A stretch copied out of the receive pane comes first, then a clicked word.
  if (const std::string copied = controls_.transferField.text(); !copied.empty()) {
    edit(field).setText(copied);
    controls_.transferField.setText("");
    if (!clipboard_.text().empty()) clipboard_.clear();
  } else if (!pendingWord_.empty()) {
    if (field != Field::Call) {
      edit(field).setText(pendingWord_);
      pendingWord_.clear();
    } else if (recognizeCallSign(pendingWord_)) {
      // A word that is no call leaves the call field alone (and stays pending, space-less).
      controls_.hisCall.setText(pendingWord_);
      pendingWord_.clear();
    }
  }
  state(field).focus = true;
}

void QsoFields::fieldFocusLost(Field field) {
  FieldState& s = state(field);
  s.focus = false;
  s.last = edit(field).text();
}

bool QsoFields::recall() {
  for (Field field : {Field::Call, Field::Name, Field::Qth}) {
    if (!state(field).focus) continue;
    platform::TextEdit& e = edit(field);
    if (!e.text().empty()) return false;
    e.setText(state(field).last);
    return true;
  }
  return false;
}

// --- the receive pane's focus ----------------------------------------------------------------

void QsoFields::receivePaneFocusGained() {
  station_.receivedText().startHold();
}

void QsoFields::receivePaneFocusLost() {
  const auto [start, end] = controls_.receivePane.selection();
  if (start != end) {
    copySelectionToTransferField(std::min(start, end), std::max(start, end));
  } else {
    takeClickedWord(start);
  }
  // The caret to the end, then what arrived meanwhile.
  station_.receivedText().endHold();
}

void QsoFields::copySelectionToTransferField(int start, int end) {
  // The clipboard carries the selection as plain text and is emptied afterwards: whatever it
  // held before is gone.
  clipboard_.setText(controls_.receivePane.textRange(start, end));
  platform::TextEdit& transfer = controls_.transferField;
  transfer.setText("");
  transfer.setText(clipboard_.text());
  clipboard_.clear();
  // "TARO SAN" goes into a field as one word.
  std::string text = transfer.text();
  if (std::erase(text, ' ') > 0) transfer.setText(text);
}

void QsoFields::takeClickedWord(int caret) {
  const std::u32string text = platform::utf8ToUtf32(controls_.receivePane.text());
  const int length = static_cast<int>(text.size());
  const auto spaceAt = [&](int j) { return j >= 0 && j < length && text[j] == U' '; };
  const int p = std::clamp(caret, 0, length);

  int b = kPromptLength;
  for (int j = p; j > kPromptLength; --j) {
    if (spaceAt(j)) {
      b = j + 1;
      break;
    }
  }
  int e = length;
  for (int j = p; j < length; ++j) {
    if (spaceAt(j)) {
      e = j;
      break;
    }
  }
  // A long run without spaces gives its last characters, never the prompt.
  const int a = std::max(e - b <= kMaxClickedWord ? b : e - kMaxClickedWord, kPromptLength);
  // A caret just before a space starts the word after it and ends it before: no word.
  pendingWord_ = a < e ? slice(text, static_cast<std::size_t>(a), static_cast<std::size_t>(e - a))
                       : std::string();
}

// --- the call ------------------------------------------------------------------------------

void QsoFields::callChanged() {
  if (station_.hisRst5nn()) {
    for (platform::ComboBox* report : {&controls_.hisRst, &controls_.myRst}) {
      // "599 5NN" and other longer reports are the operator's own: only a plain report goes.
      if (platform::utf8ToUtf32(report->text()).size() == kFreshReport.size()) {
        report->setText(kFreshReport);
      }
    }
  }
  TransmitText& transmit = station_.transmitText();
  if (transmit.autoCqActive() && !controls_.hisCall.text().empty()) {
    // Someone answered: the rest of the CQ is not sent.
    controls_.autoCq.setEnabled(true);
    transmit.setAutoCqActive(false);
    transmit.clearTransmitPane();
  }
}

bool QsoFields::captureCallFromReceivePane() {
  std::u32string text = platform::utf8ToUtf32(controls_.receivePane.text());
  if (text.size() >= static_cast<std::size_t>(kCaptureWindow)) {
    text.erase(0, text.size() - kCaptureWindow);
  }
  // The candidates are the stretches after a long pause (two spaces) or a receive prompt,
  // newest first; each tested stretch is cut off before the next one is tried.
  const int n = static_cast<int>(text.size());
  for (int i = n - 1; i >= 0; --i) {
    const std::u32string_view now = text;
    int s = 0, c = 0;
    if (now.substr(static_cast<std::size_t>(i), 2) == U"  ") {
      s = 2;
      c = n - i - 2;
    }
    if (now.substr(static_cast<std::size_t>(i), 3) == U"RX>") {
      s = 3;
      c = n - i - 3;
    }
    if (i == 0) c = static_cast<int>(text.size());
    if (c >= 3) {
      pendingWord_ = slice(text, static_cast<std::size_t>(i + s), static_cast<std::size_t>(c));
      if (recognizeCallSign(pendingWord_)) {
        controls_.hisCall.setText(pendingWord_);
        return true;
      }
      text.resize(static_cast<std::size_t>(i));
    } else if (s == 2) {
      text.resize(static_cast<std::size_t>(i));
    } else if (s == 3) {
      // A prompt with nothing after it: the text before it is another turn.
      return false;
    }
  }
  return false;
}

}  // namespace sparkwheel

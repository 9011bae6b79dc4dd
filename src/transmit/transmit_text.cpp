/*
 * Prepares text for keying and acts on the control tags met while it is sent. Outgoing text has
 * its placeholders filled in, is turned to capitals and joins the end of the transmit pane; later
 * processSendTags looks at the pane from sendPosition and moves that position past each tag it
 * carries out. Speed tags work through the slider, whose position is the source for the shared
 * speed step and the label. The speed to return to is remembered from the first speed tag until it
 * is restored or forgotten.
 */
#include "transmit/transmit_text.h"

#include <algorithm>
#include <array>
#include <optional>

#include "receive/speed_scale.h"

namespace sparkwheel {

namespace {

enum class Field {
  HisCall,
  HisName,
  HisQth,
  HisRst,
  MyRst,
  MyQth,
  Others,
  MyCall,
  MyName,
  Greeting
};

struct Placeholder {
  std::string_view text;
  Field field;
};

// Replaced in this order; a value inserted by an earlier row is scanned by the later rows.
constexpr std::array<Placeholder, 10> kPlaceholders{{
    {"<HisCall>", Field::HisCall},
    {"<HisName>", Field::HisName},
    {"<HisQTH>", Field::HisQth},
    {"<HisRST>", Field::HisRst},
    {"<MyRST>", Field::MyRst},
    {"<MyQTH>", Field::MyQth},
    {"<Others>", Field::Others},
    {"<MyCall>", Field::MyCall},
    {"<MyName>", Field::MyName},
    {"<Greeting>", Field::Greeting},
}};

enum class Tag { Up1, Up2, Up3, Down1, Down2, Down3, Original, F1, F5, F6, F7, CallGet };

struct TagRow {
  std::string_view text;
  Tag tag;
};

// The tables are split by tag length because processSendTags tests the closing bracket at a fixed
// place, index 6 here and 8 in the next table. A tag of another length needs a branch of its own
// there.
constexpr std::array<TagRow, 7> kSevenCharTags{{
    {"<+1 UP>", Tag::Up1},
    {"<+2 UP>", Tag::Up2},
    {"<+3 UP>", Tag::Up3},
    {"<VK_F1>", Tag::F1},
    {"<VK_F5>", Tag::F5},
    {"<VK_F6>", Tag::F6},
    {"<VK_F7>", Tag::F7},
}};
constexpr std::array<TagRow, 4> kNineCharTags{{
    {"<-1 DOWN>", Tag::Down1},
    {"<-2 DOWN>", Tag::Down2},
    {"<-3 DOWN>", Tag::Down3},
    {"<CALLGET>", Tag::CallGet},
}};
constexpr std::string_view kOriginalTag = "<ORIGINAL>";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first n characters of head when they are plain ASCII (every tag is); otherwise empty,
// since a character outside ASCII can never be part of a tag.
std::string_view asciiPrefix(std::string_view head, std::size_t n) {
  if (head.size() < n) return {};
  for (std::size_t i = 0; i < n; ++i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass
    // this test without the cast.
    if (static_cast<unsigned char>(head[i]) >= 0x80) return {};
  }
  return head.substr(0, n);
}

}  // namespace

std::string toTransmitCapitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

TransmitText::TransmitText(KeyingState& state, ReceiveShared& receive, TransmitControls controls,
                           const platform::Clock& clock, SendTagActions& actions)
    : state_(state), receive_(receive), controls_(controls), clock_(clock), actions_(actions) {}

void TransmitText::setOwnData(OwnData own) {
  own_ = std::move(own);
}

OwnData TransmitText::ownData() const {
  return own_;
}

std::string TransmitText::greetingForHour(int hour) const {
  // A damaged string falls back to the default hours.
  const OptionString& o = own_.optionString;
  // Each hour falls back on its own. The ranges include their start and exclude their end: with 5,
  // 12 and 18, hour 11 gives GM, 12 gives GA and 18 gives GE. Hour 3 lies before the morning
  // start, matches neither range and also gives GE.
  const int gm = o.hourAt(OptionString::kGoodMorningHour).value_or(0);
  const int ga = o.hourAt(OptionString::kGoodAfternoonHour).value_or(12);
  const int ge = o.hourAt(OptionString::kGoodEveningHour).value_or(18);
  if (gm <= hour && hour < ga) return "GM";
  if (ga <= hour && hour < ge) return "GA";
  return "GE";
}

std::string TransmitText::expandPlaceholders(std::string_view input) const {
  std::string text(input);
  if (text.empty()) return text;
  // Table order matters when values hold placeholders: a myCall containing "<MyName>" is still
  // expanded by the later row, while one containing "<HisCall>" stays as it is, since that row is
  // done.
  for (const Placeholder& row : kPlaceholders) {
    std::size_t pos = text.find(row.text);
    while (pos != std::string::npos) {
      std::string value;
      switch (row.field) {
        case Field::HisCall:
          value = controls_.hisCall.text();
          break;
        case Field::HisName:
          value = controls_.hisName.text();
          break;
        case Field::HisQth:
          value = controls_.hisQth.text();
          break;
        case Field::HisRst:
          value = controls_.hisRst.text();
          break;
        case Field::MyRst:
          value = controls_.myRst.text();
          break;
        case Field::MyQth:
          value = own_.myQth;
          break;
        case Field::Others:
          value = own_.others;
          break;
        case Field::MyCall:
          value = own_.myCall;
          break;
        case Field::MyName:
          value = own_.myName;
          break;
        case Field::Greeting:
          value = controls_.greeting.text();
          if (value == "AUTO") value = greetingForHour(clock_.localTime().hour);
          break;
      }
      text.replace(pos, row.text.size(), value);
      // Scanning goes on after the inserted value, so a value holding its own placeholder
      // is inserted once, as text.
      pos = text.find(row.text, pos + value.size());
    }
  }
  // Trimming comes last so that it also removes blanks left by empty values: "<HisCall> DE
  // <MyCall>" with no HisCall and JA1STA as own call becomes "DE JA1STA".
  return std::string(trim(text));
}

void TransmitText::queueForSending(std::string_view text) {
  // This must come before the insertion, or clearing would remove the new text as well.
  if (autoCqActive_.load()) {
    // The rest of the Auto CQ text is dropped.
    clearTransmitPane();
  }
  // Expansion precedes the capitals because placeholders are matched case-sensitively; "<HISCALL>"
  // would no longer be found.
  const std::string expanded = expandPlaceholders(text);
  controls_.transmitPane.setCaret(-1);
  controls_.transmitPane.insert(toTransmitCapitals(expanded));
}

void TransmitText::clearTransmitPane() {
  platform::RichTextPane& pane = controls_.transmitPane;
  pane.clear();
  pane.setCaret(0);
  pane.insert(kPanePrefix);
  // Sending starts after the prefix, so "TX> " itself is not keyed. The constant has to match the
  // length of kPanePrefix.
  state_.sendPosition.store(KeyingState::kPanePrefixLength);
  controls_.autoCqLabel.setEnabled(true);
  autoCqActive_.store(false);
}

void TransmitText::txClear() {
  clearTransmitPane();
  actions_.restartSpeedSamples();
  receive_.receiveEnabled.store(true);
}

void TransmitText::setTransmitSpeed(int step) {
  controls_.txSpeedSlider.setPosition(std::clamp(step, 0, kMaxSpeedStep));
  transmitSpeedUpdate();
}

void TransmitText::transmitSpeedUpdate() {
  const int step = SpeedScale::clampStep(controls_.txSpeedSlider.position());
  state_.txSpeedStep.store(step);
  const ElementWeights weights{state_.dotWeight.load(), state_.dashWeight.load(),
                               state_.letterSpaceWeight.load(), state_.wordSpaceWeight.load()};
  controls_.txSpeedLabel.setText(SpeedScale::speedText(transmitSpeed(step, weights)));
}

// Moves the speed relative to the present slider position, so successive tags add up. From step
// 10, "<+2 UP>" saves 10 and sets 12, "<-1 DOWN>" sets 11, and "<ORIGINAL>" returns to 10. At the
// limit the excess is lost: 30 plus 3 gives 31, and 3 down from there gives 28.
void TransmitText::applySpeedTag(int delta) {
  const int position = controls_.txSpeedSlider.position();
  if (!speedSaved_.load()) {
    // The value is stored before the flag, so a thread that sees the flag set also sees the step
    // belonging to it.
    savedSpeedStep_.store(position);
    speedSaved_.store(true);
  }
  setTransmitSpeed(position + delta);
}

bool TransmitText::processSendTags() {
  platform::RichTextPane& pane = controls_.transmitPane;
  bool consumed = false;
  // Handles tags that follow each other directly in one call, and stops at the first text that is
  // not a complete known tag, leaving sendPosition on it.
  for (;;) {
    const int pos = state_.sendPosition.load();
    const int r = pane.length() - pos;
    // The shortest tag has seven characters, so with fewer left none can be complete.
    if (r < 7) break;
    // At most ten characters of pane text: short enough to stay in the string's own buffer.
    const std::string head = pane.textRange(pos, pos + 10);
    if (head.empty() || head.front() != '<') break;

    std::optional<Tag> found;
    int length = 0;
    if (const std::string_view seven = asciiPrefix(head, 7); !seven.empty() && seven[6] == '>') {
      for (const TagRow& row : kSevenCharTags) {
        if (row.text == seven) found = row.tag, length = 7;
      }
    }
    // The remaining length is counted in characters, and nine must be left for these tags.
    if (!found && r > 8) {
      if (const std::string_view nine = asciiPrefix(head, 9); !nine.empty() && nine[8] == '>') {
        for (const TagRow& row : kNineCharTags) {
          if (row.text == nine) found = row.tag, length = 9;
        }
      }
    }
    if (!found && r > 9 && asciiPrefix(head, 10) == kOriginalTag) {
      found = Tag::Original, length = 10;
    }
    if (!found) break;

    switch (*found) {
      case Tag::Up1:
        applySpeedTag(1);
        break;
      case Tag::Up2:
        applySpeedTag(2);
        break;
      case Tag::Up3:
        applySpeedTag(3);
        break;
      case Tag::Down1:
        applySpeedTag(-1);
        break;
      case Tag::Down2:
        applySpeedTag(-2);
        break;
      case Tag::Down3:
        applySpeedTag(-3);
        break;
      case Tag::Original:
        // Without a saved speed the tag changes nothing, but it is still consumed below. Clearing
        // the flag lets the next speed tag save a new starting point.
        if (speedSaved_.load()) {
          setTransmitSpeed(savedSpeedStep_.load());
          speedSaved_.store(false);
        }
        break;
      case Tag::F1:
        // Only the field is emptied; a call already expanded into the pane stays there as plain
        // text.
        controls_.hisCall.setText("");
        break;
      case Tag::F5:
        actions_.remeasureSpeed();
        break;
      case Tag::F6:
        actions_.qsoFromTag();
        break;
      case Tag::F7:
        actions_.saveFromTag();
        break;
      case Tag::CallGet:
        actions_.startCallCapture();
        break;
    }
    // A matched tag is pure ASCII, so its byte length is also its length in pane characters. The
    // position is counted from the one read before the action ran.
    state_.sendPosition.store(pos + length);
    consumed = true;
  }
  return consumed;
}

std::vector<std::string_view> placeholderNames() {
  std::vector<std::string_view> names;
  // The views refer to string literals and stay valid for the whole run.
  for (const Placeholder& p : kPlaceholders) names.push_back(p.text);
  return names;
}

// Listed by tag length, seven, nine, then ten characters, which is not the order of the Tag
// values.
std::vector<std::string_view> controlTagNames() {
  std::vector<std::string_view> names;
  for (const TagRow& t : kSevenCharTags) names.push_back(t.text);
  for (const TagRow& t : kNineCharTags) names.push_back(t.text);
  names.push_back(kOriginalTag);
  return names;
}

}  // namespace sparkwheel

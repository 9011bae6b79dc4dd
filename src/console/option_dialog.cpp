/*
 * Keeps the option dialog's controls and its working option string in step. Tables tie control ids
 * to positions and letters of the string; the constructor reads the string through them into
 * checked_, combos_ and upDowns_, and the click and selection handlers change that state and the
 * string together. Hours differ: an up-down moves alone, and the string follows when the hour's
 * edit loses the focus. On the console's side openOptionDialog stops the receiver, and
 * applyOptionDialog has to follow however the dialog closed, since it starts the receiver again.
 */
#include "console/option_dialog.h"

#include <algorithm>

#include "console/console_form.h"
#include "console/sparkwheel_view.h"
#include "settings/settings_slots.h"
#include "station/station.h"

namespace sparkwheel {

namespace {

namespace id = ids::option;
using Pos = OptionString;

// A check box writes one letter for each of its states.
struct CheckSpec {
  int id;
  std::size_t pos;
  char on, off;
};
// Only the first letter of each pair ticks a box; any other letter at the position, not just the
// second, shows it unticked.
constexpr CheckSpec kChecks[] = {
    {id::kMonitorEcho, Pos::kMonitorEcho, 'R', 'N'}, {id::kTranscript, Pos::kTranscript, 'S', 'N'},
    {id::kQsoCopy, Pos::kQsoCopy, 'P', 'N'},         {id::kTxEditStop, Pos::kTxEditStop, 'S', 'N'},
    {id::kHisRst5nn, Pos::kHisRst5nn, '5', 'N'},
};

// A radio button writes its letters from `pos` on; a set shows the button whose last letter
// stands at the position of that letter, and its fallback when none does.
struct RadioButton {
  int id;
  std::string_view letters;
};
struct RadioSet {
  std::size_t pos;
  std::vector<RadioButton> buttons;
  int fallback;
};
const std::vector<RadioSet>& radioSets() {
  static const std::vector<RadioSet> sets = {
      // Position 0 is a filler the font's buttons rewrite with it.
      {0,
       {{id::kFontSmall, "NS"}, {id::kFontNormal, "NM"}, {id::kFontLarge, "NL"}},
       id::kFontLarge},
      {Pos::kPttLead,
       {{id::kPttLeadOff, "N"},
        {id::kPttLead25, "A"},
        {id::kPttLead50, "B"},
        {id::kPttLead100, "C"},
        {id::kPttLead200, "D"}},
       id::kPttLeadOff},
      {Pos::kLoggingProgram, {{id::kLogHamLog, "H"}, {id::kLogLogger32, "L"}}, id::kLogLogger32},
      {Pos::kPttControl, {{id::kPttSerial, "N"}, {id::kPttHamLog, "H"}}, id::kPttSerial},
  };
  return sets;
}

// A weight box writes its selected index as one digit; a digit outside its list shows the
// fallback (the same the keying options apply for it).
struct WeightBox {
  int id;
  std::size_t pos;
  int fallback;
  std::vector<std::string> items;
};
// The fallback is an index into the items, not a weight: 1 in the dash box means 3.0. No list may
// grow past ten items, as a selection is stored as a single digit; the longest has nine.
const std::vector<WeightBox>& weightBoxes() {
  static const std::vector<WeightBox> boxes = {
      {id::kDotWeight, Pos::kDotWeight, 1, {"0.9", "1.0", "1.1", "1.2", "1.3", "1.5"}},
      {id::kDashWeight,
       Pos::kDashWeight,
       1,
       {"2.8", "3.0", "3.2", "3.4", "3.6", "3.8", "4.0", "4.2", "4.5"}},
      {id::kLetterSpaceWeight,
       Pos::kLetterSpaceWeight,
       2,
       {"2.6", "2.8", "3.0", "3.5", "4.0", "5.0"}},
      {id::kWordSpaceWeight, Pos::kWordSpaceWeight, 3, {"4.0", "5.0", "6.0", "7.0", "8.0", "9.0"}},
  };
  return boxes;
}

// An hour: its read-only edit, its up-down, its two positions, its range and the hour the
// greeting takes when the string holds no two digits there.
struct HourSpec {
  int edit, upDown;
  std::size_t pos;
  UpDownRange range;
  int fallback;
};
constexpr HourSpec kHours[] = {
    {id::kGmHourEdit, id::kGmUpDown, Pos::kGoodMorningHour, {0, 4}, 0},
    {id::kGaHourEdit, id::kGaUpDown, Pos::kGoodAfternoonHour, {10, 14}, 12},
    {id::kGeHourEdit, id::kGeUpDown, Pos::kGoodEveningHour, {16, 20}, 18},
};

// Either id of an hour finds its row, so the edit and the up-down share one position, kept under
// the up-down's id.
const HourSpec* findHour(int controlId) {
  for (const HourSpec& h : kHours) {
    if (h.edit == controlId || h.upDown == controlId) return &h;
  }
  return nullptr;
}

const WeightBox* findWeightBox(int controlId) {
  for (const WeightBox& b : weightBoxes()) {
    if (b.id == controlId) return &b;
  }
  return nullptr;
}

int ownIndex(int editId) {
  const auto& edits = COption::kOwnEdits;
  const auto it = std::find(edits.begin(), edits.end(), editId);
  return it == edits.end() ? -1 : static_cast<int>(it - edits.begin());
}

}  // namespace

COption::COption(const OptionString& options, OwnTexts own)
    : working_(options), own_(std::move(own)) {
  showFromString();
}

// Reads the string without changing it: where a fallback or a clamped hour is shown, the string
// keeps its own letters until a handler writes that position.
void COption::showFromString() {
  // In the order of the string's positions, as the dialog initialises its controls.
  for (const RadioSet& set : radioSets()) {
    if (set.pos != 0) continue;
    int shown = set.fallback;
    for (const RadioButton& b : set.buttons) {
      // The font's entries have two letters, so this looks at position 0 + 2 - 1 = 1: an 'M' there
      // picks kFontNormal.
      if (working_.at(set.pos + b.letters.size() - 1) == b.letters.back()) shown = b.id;
    }
    for (const RadioButton& b : set.buttons) checked_[b.id] = b.id == shown;
  }
  for (const CheckSpec& c : kChecks) checked_[c.id] = working_.at(c.pos) == c.on;
  for (const WeightBox& b : weightBoxes()) {
    const auto digit = working_.digitAt(b.pos);
    // A 7 in the dot box, which has six items, shows index 1, the weight 1.0; so does a position
    // where digitAt finds no digit.
    combos_[b.id] = digit && *digit < static_cast<int>(b.items.size()) ? *digit : b.fallback;
  }
  for (const RadioSet& set : radioSets()) {
    if (set.pos == 0) continue;
    int shown = set.fallback;
    for (const RadioButton& b : set.buttons) {
      // Each entry of these sets has a single letter, so it stands at the set's own position.
      if (working_.at(set.pos) == b.letters.back()) shown = b.id;
    }
    for (const RadioButton& b : set.buttons) checked_[b.id] = b.id == shown;
  }
  for (const HourSpec& h : kHours) {
    // The up-down takes its range first, so a value outside it stops at the nearer end.
    const int value = working_.hourAt(h.pos).value_or(h.fallback);
    // With a stored 23, the afternoon hour shows 14.
    upDowns_[h.upDown] = std::clamp(value, h.range.min, h.range.max);
  }
  // Both boxes unticked first, then the one the string names.
  checked_[id::kModeCw] = false;
  checked_[id::kModeA1a] = false;
  if (working_.at(Pos::kLoggedMode) == 'C') checked_[id::kModeCw] = true;
  if (working_.at(Pos::kLoggedMode) == 'A') checked_[id::kModeA1a] = true;
}

bool COption::checked(int controlId) const {
  const auto it = checked_.find(controlId);
  return it != checked_.end() && it->second;
}

const std::vector<std::string>& COption::comboItems(int controlId) {
  static const std::vector<std::string> none;
  const WeightBox* box = findWeightBox(controlId);
  return box ? box->items : none;
}

int COption::comboIndex(int controlId) const {
  const auto it = combos_.find(controlId);
  return it == combos_.end() ? -1 : it->second;
}

UpDownRange COption::upDownRange(int controlId) {
  const HourSpec* h = findHour(controlId);
  return h ? h->range : UpDownRange{};
}

int COption::upDownPosition(int controlId) const {
  const HourSpec* h = findHour(controlId);
  return h ? upDowns_.at(h->upDown) : 0;
}

// Shown without a leading zero: 4 reads "4" here, though onFocusLost writes it as "04".
std::string COption::hourText(int editId) const {
  return findHour(editId) ? std::to_string(upDownPosition(editId)) : std::string();
}

const std::string& COption::ownText(int editId) const {
  static const std::string none;
  switch (editId) {
    case id::kMyCall:
      return own_.myCall;
    case id::kMyName:
      return own_.myName;
    case id::kMyQth:
      return own_.myQth;
    case id::kOtherData:
      return own_.others;
    default:
      return none;
  }
}

// Letter i goes to pos + i, so "NM" for the font fills positions 0 and 1.
void COption::write(std::size_t pos, std::string_view letters) {
  for (std::size_t i = 0; i < letters.size(); ++i) working_.set(pos + i, letters[i]);
}

void COption::onCheckBoxClicked(int controlId, bool ticked) {
  // Both modes share one letter of the string, which is why they are handled here and not through
  // kChecks: ticking CW writes 'C', A1A 'A', and unticking either 'N'.
  if (controlId == id::kModeCw || controlId == id::kModeA1a) {
    // At most one mode: ticking one unticks the other.
    checked_[controlId] = ticked;
    const int other = controlId == id::kModeCw ? id::kModeA1a : id::kModeCw;
    if (ticked) checked_[other] = false;
    write(Pos::kLoggedMode, ticked ? (controlId == id::kModeCw ? "C" : "A") : "N");
    return;
  }
  for (const CheckSpec& c : kChecks) {
    if (c.id != controlId) continue;
    checked_[c.id] = ticked;
    working_.set(c.pos, ticked ? c.on : c.off);
  }
}

void COption::onRadioClicked(int controlId) {
  for (const RadioSet& set : radioSets()) {
    for (const RadioButton& b : set.buttons) {
      if (b.id != controlId) continue;
      for (const RadioButton& other : set.buttons) checked_[other.id] = other.id == b.id;
      write(set.pos, b.letters);
    }
  }
  // The two coupled sets: Logger32 takes no PTT commands, and PTT through HamLog needs HamLog
  // as the logging program.
  if (controlId == id::kLogLogger32) {
    checked_[id::kPttSerial] = true;
    checked_[id::kPttHamLog] = false;
    write(Pos::kPttControl, "N");
  } else if (controlId == id::kPttHamLog) {
    checked_[id::kLogHamLog] = true;
    checked_[id::kLogLogger32] = false;
    write(Pos::kLoggingProgram, "H");
  }
}

void COption::onComboSelection(int controlId, int index) {
  const WeightBox* box = findWeightBox(controlId);
  // An index of -1 or one past the list is dropped, which also keeps '0' + index a digit.
  if (!box || index < 0 || index >= static_cast<int>(box->items.size())) return;
  combos_[box->id] = index;
  working_.set(box->pos, static_cast<char>('0' + index));
}

void COption::setUpDownPosition(int controlId, int position) {
  if (const HourSpec* h = findHour(controlId)) {
    upDowns_[h->upDown] = std::clamp(position, h->range.min, h->range.max);
  }
}

// The clamping happens in setUpDownPosition, so a step up from 14 in the afternoon hour stays at
// 14. An id that is no hour yields position 0 and is then ignored.
void COption::stepUpDown(int controlId, int delta) {
  setUpDownPosition(controlId, upDownPosition(controlId) + delta);
}

// Other controls leave lastOwnEdit_ alone, so Enter goes on from the last own-data edit even after
// the focus has been elsewhere.
void COption::onFocusGained(int controlId) {
  if (const int k = ownIndex(controlId); k >= 0) lastOwnEdit_ = k;
}

void COption::onFocusLost(int controlId) {
  const HourSpec* h = findHour(controlId);
  if (!h || h->edit != controlId) return;
  const int value = upDowns_.at(h->upDown);
  // Two digits are enough because the ranges end at 20 at most: 18 gives '1' and '8', 4 gives '0'
  // and '4'.
  const char digits[] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
  write(h->pos, std::string_view(digits, 2));
}

void COption::setOwnText(int editId, std::string text) {
  switch (editId) {
    case id::kMyCall:
      own_.myCall = std::move(text);
      break;
    case id::kMyName:
      own_.myName = std::move(text);
      break;
    case id::kMyQth:
      own_.myQth = std::move(text);
      break;
    case id::kOtherData:
      own_.others = std::move(text);
      break;
    default:
      break;
  }
}

int COption::onEnter() {
  if (lastOwnEdit_ < 0) return 0;
  // Moves on with wrap-around: from kOtherData, (3 + 1) % 4 = 0 leads back to kMyCall. The index
  // advances here already, without waiting for the focus event.
  lastOwnEdit_ = (lastOwnEdit_ + 1) % static_cast<int>(kOwnEdits.size());
  return kOwnEdits[static_cast<std::size_t>(lastOwnEdit_)];
}

// --- the console's side --------------------------------------------------------------------

COption openOptionDialog(Station& station) {
  const OwnData own = station.transmitText().ownData();
  COption dialog(own.optionString, OwnTexts{own.myCall, own.myName, own.myQth, own.others});
  station.receiveShared().receiveEnabled.store(false);
  return dialog;
}

void applyOptionDialog(Station& station, ConsoleForm& form, StationConsole& console,
                       const COption& dialog, bool ok) {
  if (ok) {
    if (dialog.optionString() != station.optionString()) {
      station.applyDialogOptions(dialog.optionString(), [&form](char fontLetter) {
        form.setPaneFont(CSparkwheelView::paneFontPoints(fontLetter));
      });
    }
    // Read only after the options are applied: OwnData also carries an option string, and
    // setOwnData below hands the whole struct back, so a copy taken earlier could bring back the
    // old one.
    OwnData own = station.transmitText().ownData();
    const OwnTexts& texts = dialog.ownTexts();
    const struct {
      std::string OwnData::*field;
      const std::string& text;
      int slot;
    } fields[] = {{&OwnData::myCall, texts.myCall, slot::MyCall},
                  {&OwnData::myName, texts.myName, slot::MyName},
                  {&OwnData::myQth, texts.myQth, slot::MyQth},
                  {&OwnData::others, texts.others, slot::Others}};
    for (const auto& f : fields) {
      // The local copy collects the changes as the loop runs, so each setOwnData carries the
      // earlier ones too; an unchanged text is neither set nor stored.
      if (own.*f.field == f.text) continue;
      own.*f.field = f.text;
      station.transmitText().setOwnData(own);
      station.document().StoreSetting(f.slot, f.text);
    }
  }
  // As at the end of a transmission: nothing heard before the dialog is decoded after it.
  station.signalChain().requestClearWorkingBlock();
  station.decoder().restartSpeedSamples();
  // Comes after the clear request and the sample restart, so that the receiver is not enabled
  // again before both have been asked for.
  station.receiveShared().receiveEnabled.store(true);
  console.applyFocusRule();
}

}  // namespace sparkwheel

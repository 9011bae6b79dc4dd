// The "Option Set" dialog's rules, without a window toolkit: COption holds a working copy of
// the option string (settings slot 49) and of the four own-data texts, and every control of
// the dialog edits only that copy. The console applies the copy when the dialog closes with
// OK (applyOptionDialog); any other close applies nothing. The application shows COption as
// widgets through OptionDialogRunner, and a test answers the runner with a fake.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/option_string.h"

namespace sparkwheel {

class ConsoleForm;
class Station;
class StationConsole;

// The controls of dialog template 310, by their numbers.
namespace ids::option {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kMonitorEcho = 1020;  // "RX>"
inline constexpr int kHisRst5nn = 1021;    // "5NN"
inline constexpr int kQsoCopy = 1023;      // "Paste"
inline constexpr int kTxEditStop = 1024;   // "Stop"
inline constexpr int kModeCw = 1028;       // "CW"
inline constexpr int kGmHourEdit = 1029;
inline constexpr int kGaHourEdit = 1030;
inline constexpr int kGeHourEdit = 1031;
inline constexpr int kDotWeight = 1032;
inline constexpr int kDashWeight = 1033;
inline constexpr int kLetterSpaceWeight = 1034;
inline constexpr int kWordSpaceWeight = 1035;
inline constexpr int kMyCall = 1037;
inline constexpr int kMyName = 1038;
inline constexpr int kMyQth = 1039;
inline constexpr int kOtherData = 1040;
inline constexpr int kFontSmall = 1045;
inline constexpr int kFontNormal = 1046;
inline constexpr int kFontLarge = 1047;
inline constexpr int kGmUpDown = 1048;
inline constexpr int kGaUpDown = 1049;
inline constexpr int kGeUpDown = 1050;
inline constexpr int kPttLeadOff = 1051;
inline constexpr int kPttLead25 = 1052;
inline constexpr int kPttLead50 = 1053;
inline constexpr int kPttLead100 = 1054;
inline constexpr int kPttLead200 = 1055;
inline constexpr int kWorkingString = 1056;  // invisible: the working option string
inline constexpr int kLogHamLog = 1058;      // "Hamlog" of "Log Soft"
inline constexpr int kLogLogger32 = 1059;    // "Logger32"
inline constexpr int kPttSerial = 1060;      // "RTS/DTR" of "PTT Ctrl"
inline constexpr int kPttHamLog = 1061;      // "Hamlog" of "PTT Ctrl"
inline constexpr int kModeA1a = 1065;        // "A1A"
inline constexpr int kTranscript = 1067;     // "Save"
}  // namespace ids::option

// The console's own station data, as the dialog edits them (settings slots 45 to 48).
struct OwnTexts {
  std::string myCall, myName, myQth, others;
  friend bool operator==(const OwnTexts&, const OwnTexts&) = default;
};

// The range of an hour's up-down.
struct UpDownRange {
  int min = 0, max = 0;
};

class COption {
 public:
  // The four own-data edits in the order Enter moves through them.
  static constexpr std::array<int, 4> kOwnEdits{ids::option::kMyCall, ids::option::kMyName,
                                                ids::option::kMyQth, ids::option::kOtherData};

  // The dialog over a copy of the console's option string and own data, every control set
  // from the string.
  COption(const OptionString& options, OwnTexts own);

  // --- what the controls show ----------------------------------------------------------
  // The working option string.
  const std::string& optionString() const { return working_.text(); }
  // A check box's or a radio button's tick.
  bool checked(int controlId) const;
  // The items of a weight box and its selected index (-1 for an id that is none).
  static const std::vector<std::string>& comboItems(int controlId);
  int comboIndex(int controlId) const;
  // An hour's up-down (by the up-down's id or its edit's): its range, its position, and the
  // text its edit shows.
  static UpDownRange upDownRange(int controlId);
  int upDownPosition(int controlId) const;
  std::string hourText(int editId) const;
  // An own-data edit's text.
  const std::string& ownText(int editId) const;
  const OwnTexts& ownTexts() const { return own_; }

  // --- the operator --------------------------------------------------------------------
  // A check box clicked to its new state.
  void onCheckBoxClicked(int controlId, bool ticked);
  // A radio button clicked.
  void onRadioClicked(int controlId);
  // A weight box's selection changed.
  void onComboSelection(int controlId, int index);
  // An up-down moved to a position (kept within its range); the string takes the position
  // only when the hour edit loses the focus.
  void setUpDownPosition(int controlId, int position);
  void stepUpDown(int controlId, int delta);
  void onFocusGained(int controlId);
  void onFocusLost(int controlId);
  void setOwnText(int editId, std::string text);
  // The Enter key: the own-data edit to give the focus to next, or 0 when none has had the
  // focus yet and Enter is the dialog's OK.
  int onEnter();

 private:
  void write(std::size_t pos, std::string_view letters);
  void showFromString();

  OptionString working_;
  OwnTexts own_;
  std::map<int, bool> checked_;
  std::map<int, int> combos_;
  std::map<int, int> upDowns_;  // by the up-down's id
  int lastOwnEdit_ = -1;        // index into kOwnEdits; none yet
};

// How the console shows the dialog: modally, over the working copy, until the operator
// closes it. True when it closed with OK.
class OptionDialogRunner {
 public:
  virtual ~OptionDialogRunner() = default;
  virtual bool runModal(COption& dialog) = 0;
};

// The dialog opening over the console: a copy of its options and own data; the receiver
// pauses while the dialog is open.
COption openOptionDialog(Station& station);
// The dialog has closed. With OK: a changed option string is put in force option by option
// and stored, then each changed own-data text is taken and stored. Whichever way it closed,
// the receiver starts again from a clean block and the focus rule applies.
void applyOptionDialog(Station& station, ConsoleForm& form, StationConsole& console,
                       const COption& dialog, bool ok);

}  // namespace sparkwheel

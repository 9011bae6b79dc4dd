/*
 * Answers from one constant table which texts a settings slot takes, and puts into words why a
 * given text would be refused. A slot number leads to the row whose range holds it, the row's form
 * picks the test, and the row's own wording fills the message, so a new rule for a slot is a
 * change of its row. The rows view string literals and the word arrays above them, which live as
 * long as the program, so the spans and pointers handed out stay valid. Nothing is written after
 * start-up, so calls need no lock.
 */
#include "settings/slot_meanings.h"

#include <algorithm>
#include <array>

#include "platform/text_numbers.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel {

namespace {

// The count in the type has to grow with the list: 15 COM ports and KYROL make 16. A count that is
// too large would compile and leave empty words at the end. Words are matched whole and by case,
// so "com1" is not a port.
constexpr std::array<std::string_view, 16> kPorts = {
    "COM1", "COM2",  "COM3",  "COM4",  "COM5",  "COM6",  "COM7",  "COM8",
    "COM9", "COM10", "COM11", "COM12", "COM13", "COM14", "COM15", "KYROL"};
constexpr std::array<std::string_view, 2> kLines = {"RTS", "DTR"};
constexpr std::array<std::string_view, 3> kNoise = {"NoiseON1", "NoiseON2", "NoiseOFF"};
constexpr std::array<std::string_view, 2> kQrm = {"QRMON", "QRMOFF"};
constexpr std::array<std::string_view, 2> kTone = {"ToneAUTO", "ToneNotAUTO"};
constexpr std::array<std::string_view, 2> kThresholdAuto = {"ThreON", "ThreOFF"};
constexpr std::array<std::string_view, 2> kChannels = {"RightTone", "LeftTone"};

using V = SlotValues;

// Both ends of a row's range belong to it, and a one-slot row names its slot twice. low and high
// are read for V::Number rows alone, so the other rows carry 0. The last two texts are joined into
// a longer sentence by slotValueProblem(), which is why they start in lower case and have no full
// stop.
const SlotMeaning kMeanings[] = {
    {slot::MacroText1,
     slot::MacroText12,
     "text of macros 1 to 11 and of Auto CQ (12), with placeholders such as <MyCall> and tags",
     V::Free,
     {},
     0,
     0,
     "",
     ""},
    {slot::MacroLabel1,
     slot::MacroLabel12,
     "caption of the macro labels 1 to 12",
     V::Free,
     {},
     0,
     0,
     "",
     ""},
    {slot::MacroColour1,
     slot::MacroColour12,
     "colour of the macro labels 1 to 12: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta",
     V::Number,
     {},
     0,
     5,
     "0 to 5",
     "the label keeps its colour"},
    {slot::KeyPort, slot::KeyPort, "the port that keys the transmitter", V::Words, kPorts, 0, 0,
     "COM1 to COM15, or KYROL for the USB keyer", "no port is opened"},
    {slot::KeyLine, slot::KeyLine, "the serial line that keys (PTT is on the other)", V::Words,
     kLines, 0, 0, "RTS or DTR", "the key line stays as it is"},
    {slot::SoundDevice,
     slot::SoundDevice,
     "the capture device, exactly as the Sound device list names it; empty for the default",
     V::Free,
     {},
     0,
     0,
     "",
     ""},
    {slot::NoiseFilter, slot::NoiseFilter, "the noise reduction", V::Words, kNoise, 0, 0,
     "NoiseON1 (NR1), NoiseON2 (NR2) or NoiseOFF", "the noise reduction is off"},
    {slot::QrmFilter, slot::QrmFilter, "the QRM filter", V::Words, kQrm, 0, 0, "QRMON or QRMOFF",
     "the QRM filter is off"},
    {slot::ToneFrequency, slot::ToneFrequency, "the receive tone", V::WordsOrTone, kTone, 0, 0,
     "ToneAUTO (follow the signal), ToneNotAUTO, or a tone of the frequency table in Hz (172, "
     "194, ... 603, ... 948)",
     "the tone is fixed at 603 Hz"},
    {slot::ThresholdAuto, slot::ThresholdAuto, "the automatic threshold", V::Words, kThresholdAuto,
     0, 0, "ThreON or ThreOFF", "the automatic threshold is off"},
    {slot::InputVolume,
     slot::InputVolume,
     "the Input vol. slider: gains 0.025, 0.05, 0.1, 0.3, 0.7, 1, 7, 15, 30, 60, 100",
     V::Number,
     {},
     1,
     11,
     "1 to 11",
     "the input gain is 1"},
    {slot::MyCall, slot::MyCall, "own call, the text of <MyCall>", V::Free, {}, 0, 0, "", ""},
    {slot::MyName, slot::MyName, "own name, the text of <MyName>", V::Free, {}, 0, 0, "", ""},
    {slot::MyQth, slot::MyQth, "own QTH, the text of <MyQTH>", V::Free, {}, 0, 0, "", ""},
    {slot::Others, slot::Others, "other own data, the text of <Others>", V::Free, {}, 0, 0, "", ""},
    {slot::OptionFlags,
     slot::OptionFlags,
     "the options, one letter or digit each: pane font S/M/L (1), monitor echo R/N (2), "
     "transcript S/N (3), QSO copy P/N (4), dot, dash, letter and word space weights (5-8), "
     "PTT lead N/A/B/C/D (9), TX edit stop S/N (10), His RST 5NN 5/N (11), greeting hours GM, "
     "GA, GE (12-17), logging program H/L (18), PTT through HamLog H/N (19), logged mode "
     "C/A/N (20), receive aids A/N (21)",
     V::OptionString,
     {},
     0,
     0,
     "22 characters, digits at 5 to 8 and 12 to 17 (for example NMNNN1123NN5001218NNNA)",
     "the options at the positions that do not fit keep their values"},
    {slot::Threshold,
     slot::Threshold,
     "the receive threshold in dB",
     V::Number,
     {},
     -90,
     0,
     "a whole number from -90 to 0",
     "a number is held to -90 ... 0, other text is ignored"},
    {slot::SoundChannel, slot::SoundChannel, "the channel that carries the receiver's audio",
     V::Words, kChannels, 0, 0, "RightTone or LeftTone",
     "no channel is chosen, nothing is captured"},
    {slot::TxSpeed,
     slot::TxSpeed,
     "the transmit speed step (15 is 100 letters a minute, 20 WPM)",
     V::Number,
     {},
     0,
     31,
     "0 to 31",
     "the speed is step 15"},
    {slot::Reserved53,
     slot::Reserved80,
     "reserved, never read",
     V::Unused,
     {},
     0,
     0,
     "empty",
     "it is never read"},
};

// Compares characters directly because std::isdigit is undefined for the negative char values that
// UTF-8 bytes can have.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reports the first problem found and "" when there is none. Positions count from 0: in the
// table's sample, 1123 stands at 5 to 8 and 001218 at 12 to 17. Letters at the other positions are
// not judged here.
std::string optionStringProblem(std::string_view text) {
  // The length has to be settled first, since the checks below index the text without testing its
  // end. It counts bytes, so one accented letter in UTF-8 counts as two.
  if (text.size() != OptionString::kLength)
    return "it has " + std::to_string(text.size()) + " characters, not 22";
  for (const std::size_t pos : {OptionString::kDotWeight, OptionString::kDashWeight,
                                OptionString::kLetterSpaceWeight, OptionString::kWordSpaceWeight}) {
    if (!isDigit(text[pos])) return "position " + std::to_string(pos) + " is not a digit";
  }
  // The end is exclusive: the hours run up to the logging program's position, so the two have to
  // stay adjacent in the option string.
  for (std::size_t pos = OptionString::kGoodMorningHour; pos < OptionString::kLoggingProgram;
       ++pos) {
    if (!isDigit(text[pos])) return "position " + std::to_string(pos) + " is not a digit";
  }
  return {};
}

}  // namespace

std::span<const SlotMeaning> slotMeanings() {
  return kMeanings;
}

// The first matching row wins, so ranges must not overlap. The pointer leads into the constant
// table and is not the caller's to free.
const SlotMeaning* slotMeaning(int n) {
  for (const SlotMeaning& m : kMeanings)
    if (n >= m.first && n <= m.last) return &m;
  return nullptr;
}

std::string slotValueProblem(int n, std::string_view text,
                             std::span<const std::string_view> toneNames) {
  const SlotMeaning* m = slotMeaning(n);
  // An unknown slot also gives "", so a caller that must tell it from an accepted text has to ask
  // slotMeaning() as well.
  if (m == nullptr || text.empty()) return {};
  const auto isWord = [&](std::span<const std::string_view> words) {
    return std::find(words.begin(), words.end(), text) != words.end();
  };
  // In this switch a return accepts the text or gives a special message, while a break means
  // refused and leads to the general message at the end.
  switch (m->values) {
    case V::Free:
      return {};
    case V::Words:
      if (isWord(m->words)) return {};
      break;
    case V::WordsOrTone:
      if (isWord(m->words) || isWord(toneNames)) return {};
      break;
    case V::Number: {
      // Text that is no number and a number outside the limits end alike: for the threshold,
      // "loud" and "-91" both fail, while "-90" and "0" pass.
      const auto value = platform::parseDecimal(text);
      if (value && *value >= m->low && *value <= m->high) return {};
      break;
    }
    case V::OptionString: {
      const std::string why = optionStringProblem(text);
      if (why.empty()) return {};
      return "\"" + std::string(text) + "\": " + why + "; the console takes " +
             std::string(m->valid) + "; with another text " + std::string(m->otherwise);
    }
    // Empty text has already returned, so whatever arrives here for a reserved slot is refused.
    case V::Unused:
      break;
  }
  // For the key line, "CTS" gives: "CTS": the console takes RTS or DTR; with another text the key
  // line stays as it is.
  return "\"" + std::string(text) + "\": the console takes " + std::string(m->valid) +
         "; with another text " + std::string(m->otherwise);
}

}  // namespace sparkwheel

// The option string of settings slot 49: one character per option, 22 positions counted from
// 0. Every reader goes through these accessors, so a position is named once. The text is
// kept exactly as the file or the option dialog gave it (a short or odd string is not
// repaired); an accessor of a missing position answers as the character '\0' would.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sparkwheel {

class OptionString {
 public:
  // The console's options before any settings file is applied.
  static constexpr std::string_view kDefault = "NMNNN1123NN5001218NNNA";
  static constexpr std::size_t kLength = 22;

  // Positions.
  static constexpr std::size_t kPaneFont = 1;     // S 12 pt, M 15 pt, other 19 pt
  static constexpr std::size_t kMonitorEcho = 2;  // anything but N: echo sent text
  static constexpr std::size_t kTranscript = 3;   // S: keep the transcript
  static constexpr std::size_t kQsoCopy = 4;      // P: copy the receive pane at close
  static constexpr std::size_t kDotWeight = 5;    // digits: list positions of the weights
  static constexpr std::size_t kDashWeight = 6;
  static constexpr std::size_t kLetterSpaceWeight = 7;
  static constexpr std::size_t kWordSpaceWeight = 8;
  static constexpr std::size_t kPttLead = 9;           // N 0, A 25, B 50, C 100, D 200 ms
  static constexpr std::size_t kTxEditStop = 10;       // S: typing pauses the sending
  static constexpr std::size_t kHisRst5nn = 11;        // 5: His RST goes back to "5NN"
  static constexpr std::size_t kGoodMorningHour = 12;  // two digits each
  static constexpr std::size_t kGoodAfternoonHour = 14;
  static constexpr std::size_t kGoodEveningHour = 16;
  static constexpr std::size_t kLoggingProgram = 18;  // H HamLog, other Logger32
  static constexpr std::size_t kPttControl = 19;      // H through HamLog, other RTS/DTR
  static constexpr std::size_t kLoggedMode = 20;      // C "CW", A "A1A", N none
  static constexpr std::size_t kReceiveAids = 21;     // A: the receive aids on

  OptionString() : text_(kDefault) {}
  explicit OptionString(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  // The character at pos, '\0' past the end.
  char at(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }
  // Sets pos, first padding a short string with the default's characters.
  void set(std::size_t pos, char c) {
    while (text_.size() <= pos) {
      const std::size_t i = text_.size();
      text_.push_back(i < kDefault.size() ? kDefault[i] : 'N');
    }
    text_[pos] = c;
  }

  char paneFontLetter() const { return at(kPaneFont); }
  bool monitorEcho() const { return at(kMonitorEcho) != 'N'; }
  bool transcriptOn() const { return at(kTranscript) == 'S'; }
  bool qsoCopy() const { return at(kQsoCopy) == 'P'; }
  bool receiveAids() const { return at(kReceiveAids) == 'A'; }
  // The digit at a weight position, none when it is not a digit.
  std::optional<int> digitAt(std::size_t pos) const {
    const char c = at(pos);
    if (c < '0' || c > '9') return std::nullopt;
    return c - '0';
  }
  char pttLeadLetter() const { return at(kPttLead); }
  bool txEditStop() const { return at(kTxEditStop) == 'S'; }
  bool hisRst5nn() const { return at(kHisRst5nn) == '5'; }
  // The two-digit hour at a greeting position, none when it is not two digits.
  std::optional<int> hourAt(std::size_t pos) const {
    const auto tens = digitAt(pos), ones = digitAt(pos + 1);
    if (!tens || !ones) return std::nullopt;
    return *tens * 10 + *ones;
  }
  bool loggingIsHamLog() const { return at(kLoggingProgram) == 'H'; }
  bool pttThroughHamLog() const { return at(kPttControl) == 'H'; }
  // The mode letter, '\0' when the string is too short to hold one.
  char loggedModeLetter() const { return at(kLoggedMode); }

  friend bool operator==(const OptionString&, const OptionString&) = default;

 private:
  std::string text_;
};

}  // namespace sparkwheel

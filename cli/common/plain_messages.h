// The console's message boxes keep their historic texts (typos, abbreviations, Japanese), as
// its operators know them. A program in a terminal says the same thing in a plain English line
// of its own instead: plainMessage() maps each box text the programs can meet to that line.
// One table, so every program words a failure alike. Header-only: sparkwheel-settings and
// sparkwheel-key use it without the programs' shared library.
#pragma once

#include <string>
#include <string_view>

#include "loglinks/hamlog_link.h"
#include "loglinks/logger32_link.h"
#include "settings/settings_document.h"
#include "transmit/key_line.h"
#include "transmit/transcript_file.h"

namespace sparkwheel::cli {

struct PlainMessage {
  std::string_view box;    // the console's text
  std::string_view plain;  // what a program prints instead
};

inline constexpr PlainMessage kPlainMessages[] = {
    {HamLogLink::kStartHamLog,
     "HamLog is not running: no window of class \"TThwin\" on the window bus"},
    {HamLogLink::kCantSend, "HamLog did not answer"},
    {HamLogLink::kCantSendDot, "HamLog did not answer"},
    {HamLogLink::kPushQsoFirst,
     "HamLog's entry holds no call, so there is nothing to save: hand the contact over first "
     "(hamlog qso)"},
    {HamLogLink::kEnglishOnlyReport,
     "HamLog takes only ASCII letters, digits and signs in the received report"},
    {HamLogLink::kEnglishOnlyCall, "HamLog takes only ASCII letters, digits and signs in the call"},
    {Logger32Link::kNotAscii, "Logger32 takes only ASCII letters, digits and signs"},
    {Logger32Link::kRecordTooLong, "the contact is too long for one Logger32 record"},
    {kMarkerRejectedMessage, "not a settings file (it does not begin with the settings marker)"},
    {KeyLine::kKyrolinkNotFound, "no USB keyer could be opened through kyrolink"},
    {TranscriptFile::kNoSettingsFolder,
     "the transcript is to be saved, but no settings file was opened to put it beside"},
};

// The plain line for a box text; the text itself (line breaks made spaces) when the table
// has none.
inline std::string plainMessage(std::string_view box) {
  for (const PlainMessage& m : kPlainMessages)
    if (m.box == box) return std::string(m.plain);
  std::string out;
  for (std::size_t i = 0; i < box.size(); ++i) {
    if (box[i] == '\r') continue;
    out += box[i] == '\n' ? ' ' : box[i];
  }
  return out;
}

}  // namespace sparkwheel::cli

/*
 * Turns an argument list into checked options and prepares text for keying. Parsing runs in two
 * stages: a loop handles each argument by itself, then checks after the loop compare options with
 * each other and settle on one source of text. The first error ends parsing and travels back in
 * the result, so nothing here prints or exits. The text helpers are independent of the parser and
 * keep no state; they and the usage text take placeholder and tag names from the same two lists,
 * so a name added there shows up in both.
 */
#include "key_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "common/numbers.h"
#include "transmit/transmit_text.h"

namespace sparkwheel::cli {

namespace {

// Splits at commas and gives nothing unless exactly four numbers come out, each above 0 and at
// most 20. "1,3,3,7" gives dot 1, dash 3, letter space 3 and word space 7, and the derived letter
// gap is then 3 - 1 = 2 units.
std::optional<ElementWeights> parseWeights(const std::string& s) {
  std::vector<double> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = s.find(',', start);
    // For the last number comma is npos, and substr cuts the oversized count at the end of the
    // string. After a trailing comma start equals the length, which substr still accepts as an
    // empty piece.
    const auto value = parseDecimal(s.substr(start, comma - start));
    if (!value || *value <= 0 || *value > 20) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != 4) return std::nullopt;
  // The gaps the engine derives (letter space - 1 units) must not be negative.
  if (values[2] < 1) return std::nullopt;
  return ElementWeights{values[0], values[1], values[2], values[3]};
}

}  // namespace

std::string keyUsage() {
  std::string tags;
  for (const auto& names : {placeholderNames(), controlTagNames()}) {
    // Each list starts a line of its own. This space and the one put before every name make an
    // indent of two.
    std::string line = " ";
    for (const std::string_view name : names) {
      // Both statements after the condition belong to the if: the full line is stored and a new
      // one begun. The space still to be added is not counted, so a line can reach 89 characters.
      if (line.size() + name.size() > 88) tags += line + "\n", line = " ";
      line += " " + std::string(name);
    }
    tags += line + "\n";
  }
  // Adjacent literals are joined before + applies, so tags must stay between the two blocks: it is
  // the std::string that makes both additions valid.
  return "usage: sparkwheel-key [options] TEXT\n"
         "       sparkwheel-key [options] -f FILE|-\n"
         "Keys TEXT, or the text of FILE (- for standard input; each line break is a word\n"
         "space), as Morse. Placeholders and tags may stand in it:\n" +
         tags +
         "(placeholders as written, tags in any case; <HisCall>, <HisName> and <HisQTH> are\n"
         "empty, <HisRST> and <MyRST> 599, <My...> and <Others> from --settings). Any other\n"
         "word in angle brackets is keyed as its letters, with a warning first.\n"
         "Outputs (at least one):\n"
         "  --port COMn|DEVICE   key a serial port's line (COM1..COM15 or a device path)\n"
         "  --line RTS|DTR       the line that keys (default RTS); the other one is PTT\n"
         "  --keyer              key the USB keyer through kyrolink\n"
         "  --sidetone           play the sidetone live on the default sound output\n"
         "  --wav FILE           write the sidetone of the keyed text (11025 Hz, 16 bit)\n"
         "  --tone HZ            sidetone frequency for --sidetone and --wav (default 600)\n"
         "  --trace              print each line change: ms since start, KEY down/up, PTT on/off\n"
         "Keying:\n"
         "  --speed STEP         transmit speed step 0..31 (25 + 5*STEP per minute, default 15)\n"
         "  --wpm N              the same as a speed in words per minute, 5..36 (STEP + 5)\n"
         "  --farnsworth WPM     Farnsworth spacing: characters at the keying speed, letter and\n"
         "                       word spaces stretched to this overall speed (below the keying\n"
         "                       speed)\n"
         "  --weights D,D,L,W    dot, dash, letter space, word space in units (default 1,3,3,7)\n"
         "  --ptt-lead MS        PTT lead time: 0, 25, 50, 100 or 200 (default 0: no PTT)\n"
         "  --settings FILE      own data, macros, options and speed from a .spwl file\n"
         "  --macro N            send macro N (1..12) of the settings file instead of TEXT\n"
         "  --realtime           run --wav and --trace on the real timer (a port, the keyer\n"
         "                       and --sidetone always run in real time; otherwise time is\n"
         "                       virtual)\n"
         "  --help, --version    this text, the program's version\n"
         "Every signal that would end the program (Ctrl-C, a closed terminal, kill, ...) and a\n"
         "closed standard output first drop key and PTT; so does the first operation the port\n"
         "or keyer refuses, which ends the run with status 1.\n"
         "Exit status: 0 keyed to the end, 1 a failure, 2 a usage error.\n"
         "SPARKWHEEL_KEY_LINE_LOG=FILE: --port opens no device but appends each line change\n"
         "to FILE (\"RTS on\", \"DTR off\", ...), for tests without a serial port.\n";
}

std::string textFromFile(std::string_view contents) {
  std::string text;
  text.reserve(contents.size());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const char c = contents[i];
    // The CR of a CR LF pair is dropped and its LF gives the space, so "A\r\nB" becomes "A B" with
    // one space. A lone CR gives a space itself.
    if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') continue;
    text += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
  }
  return text;
}

std::vector<std::string> unknownTags(std::string_view text) {
  const auto placeholders = placeholderNames();
  const auto tags = controlTagNames();
  std::vector<std::string> unknown;
  std::size_t open = text.find('<');
  while (open != std::string_view::npos) {
    const std::size_t close = text.find('>', open);
    // With no '>' left, no later '<' can be closed either, so the scan can end here.
    if (close == std::string_view::npos) break;
    const std::size_t inner = text.find('<', open + 1);
    if (inner != std::string_view::npos && inner < close) {
      open = inner;  // "<<MyCall>": the word is the innermost
      continue;
    }
    const std::string word(text.substr(open, close - open + 1));
    // "< E >" is a text with brackets in it, not a word in brackets.
    if (word.size() < 3 || word[1] == ' ' || word[word.size() - 2] == ' ') {
      open = text.find('<', open + 1);
      continue;
    }
    // Only control tags are compared in capitals; placeholders must match exactly. "<mycall>" is
    // therefore reported as unknown, and placeholderMeant can then supply the right spelling.
    const std::string capitals = toTransmitCapitals(word);
    const bool known =
        std::find(placeholders.begin(), placeholders.end(), word) != placeholders.end() ||
        std::find(tags.begin(), tags.end(), capitals) != tags.end();
    // Repeats are recognised by exact spelling, so "<foo>" and "<FOO>" would be listed separately.
    if (!known && std::find(unknown.begin(), unknown.end(), word) == unknown.end())
      unknown.push_back(word);
    open = text.find('<', close + 1);
  }
  return unknown;
}

// Both sides are put in capitals before comparing, so a correctly spelled placeholder returns
// itself. A control tag that is no placeholder gives "".
std::string placeholderMeant(std::string_view word) {
  const std::string capitals = toTransmitCapitals(word);
  for (const std::string_view name : placeholderNames())
    if (toTransmitCapitals(name) == capitals) return std::string(name);
  return {};
}

// Check error before using options: after a failure they hold whatever was parsed up to that
// point. A repeated option overwrites its earlier value, except for the speed.
ParseResult parseKeyOptions(const std::vector<std::string>& args) {
  ParseResult r;
  KeyOptions& o = r.options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value, whatever it looks like, which is how "-f -" works.
    // Advancing i keeps the loop from reading the value as an option; on false the error is
    // already set.
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--port") {
      if (!value(v)) return r;
      if (v.empty()) return r.error = "--port needs a port name", r;
      o.port = v;
    } else if (a == "--line") {
      if (!value(v)) return r;
      if (v != "RTS" && v != "DTR") return r.error = "--line must be RTS or DTR", r;
      o.line = v;
    } else if (a == "--keyer") {
      o.keyer = true;
    } else if (a == "--wav") {
      if (!value(v)) return r;
      if (v.empty()) return r.error = "--wav needs a file name", r;
      o.wav = v;
    } else if (a == "--tone") {
      if (!value(v)) return r;
      const auto hz = parseDecimal(v);
      if (!hz || *hz < 100 || *hz > 3000) return r.error = "--tone must be 100..3000 Hz", r;
      o.toneHz = *hz;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--sidetone") {
      o.sidetone = true;
    } else if (a == "-f" || a == "--file") {
      if (!value(v)) return r;
      if (v.empty()) return r.error = a + " needs a file name (- for standard input)", r;
      o.file = v;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--speed") {
      if (!value(v)) return r;
      const auto step = parseWholeNumber(v);
      if (!step || *step < 0 || *step > 31) return r.error = "--speed must be a step 0..31", r;
      // Both speed options fill this one field, so a second one of either kind is refused, even
      // with the same value.
      if (o.speed) return r.error = "give either --speed or --wpm", r;
      o.speed = step;
    } else if (a == "--wpm") {
      if (!value(v)) return r;
      const auto wpm = parseWholeNumber(v);
      if (!wpm || *wpm < kMinWpm || *wpm > kMaxWpm)
        return r.error = "--wpm must be 5..36 words per minute", r;
      if (o.speed) return r.error = "give either --speed or --wpm", r;
      // Stored as a step, so 20 WPM becomes 20 - 5 = 15 and the limit of 36 becomes 31.
      o.speed = *wpm - kMinWpm;
    } else if (a == "--farnsworth") {
      if (!value(v)) return r;
      const auto wpm = parseDecimal(v);
      if (!wpm || *wpm < 1 || *wpm > kMaxWpm)
        return r.error = "--farnsworth must be 1..36 words per minute", r;
      o.farnsworthWpm = wpm;
    } else if (a == "--weights") {
      if (!value(v)) return r;
      o.weights = parseWeights(v);
      if (!o.weights) {
        return r.error =
                   "--weights must be four positive numbers DOT,DASH,LETTER,WORD "
                   "(letter space at least 1)",
               r;
      }
    } else if (a == "--ptt-lead") {
      if (!value(v)) return r;
      const auto ms = parseWholeNumber(v);
      if (!ms || (*ms != 0 && *ms != 25 && *ms != 50 && *ms != 100 && *ms != 200)) {
        return r.error = "--ptt-lead must be 0, 25, 50, 100 or 200", r;
      }
      // A given 0 is stored as a value and stays distinct from an option that was not given.
      o.pttLeadMs = ms;
    } else if (a == "--settings") {
      if (!value(v)) return r;
      o.settings = v;
    } else if (a == "--macro") {
      if (!value(v)) return r;
      const auto n = parseWholeNumber(v);
      if (!n || *n < 1 || *n > 12) return r.error = "--macro must be 1..12", r;
      o.macro = n;
    } else if (a == "--") {
      // Everything after "--" is text, so a text that itself begins with two dashes can be sent.
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return r.error = "unknown option " + a, r;
    } else {
      // Apart from -h and -f, arguments with a single leading dash land here as text, including
      // the lone "-" handled below.
      positional.push_back(a);
    }
  }
  // Help skips the checks between options, so "--help" alone is no usage error. A bad argument
  // anywhere in the list has already been reported by then.
  if (o.help) return r;
  if (o.port && o.keyer) return r.error = "--port and --keyer exclude each other", r;
  if (!o.port && !o.keyer && !o.wav && !o.trace && !o.sidetone) {
    return r.error = "nothing to key: give --port, --keyer, --sidetone, --wav or --trace", r;
  }
  if (o.macro && !o.settings) return r.error = "--macro needs --settings", r;
  // A lone "-" is standard input, as -f -.
  if (!o.file && positional.size() == 1 && positional.front() == "-") {
    o.file = "-";
    // Without this the check for TEXT together with -f would refuse the "-" just turned into a
    // file.
    positional.clear();
  }
  if (o.macro && (!positional.empty() || o.file))
    return r.error = "give either TEXT, -f FILE or --macro", r;
  if (o.file && !positional.empty()) return r.error = "give either TEXT or -f FILE", r;
  if (!o.macro && !o.file) {
    if (positional.empty())
      return r.error = "no TEXT to send (or -f FILE, - for standard input)", r;
    // An unquoted CQ TEST arrives as two arguments and is refused, not joined. An empty quoted
    // argument still counts as one text.
    if (positional.size() > 1) return r.error = "TEXT must be one argument (quote it)", r;
    o.text = positional.front();
  }
  return r;
}

}  // namespace sparkwheel::cli

/*
 * Turns one datagram into a request and words a request for people to read. A datagram that does
 * not begin with the escape byte is text to key; otherwise its second byte picks the operation and
 * the rest is the argument. Bad input does not fail the parse: it yields an unknown operation or a
 * request without a number.
 */
#include "cwdaemon_protocol.h"

#include <charconv>

namespace sparkwheel::cli::keyd {

namespace {

// Clients end their datagrams differently: a line end, a NUL, nothing.
std::string_view trimEnd(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == '\0' || s.back() == ' '))
    s.remove_suffix(1);
  return s;
}

std::optional<int> wholeNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // from_chars takes no plus sign, so it is removed here: " +12" gives 12.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole argument has to be used up: "12x" gives no number, nor does a value too large for an
  // int.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

Op opOf(char code) {
  switch (code) {
    case '0':
      return Op::Reset;
    case '2':
      return Op::Speed;
    case '3':
      return Op::Tone;
    case '4':
      return Op::Abort;
    case '5':
      return Op::Exit;
    case '6':
      return Op::WordMode;
    case '7':
      return Op::Weight;
    case '8':
      return Op::Device;
    case 'a':
      return Op::Ptt;
    case 'c':
      return Op::Tune;
    case 'd':
      return Op::PttDelay;
    case 'h':
      return Op::ReplyWhenSent;
    // These codes are recognised but kept apart from unknown ones, so a caller can tell the two
    // cases apart.
    case '9':
    case 'b':
    case 'e':
    case 'f':
    case 'g':
      return Op::NotHere;
    default:
      return Op::Unknown;
  }
}

}  // namespace

Request parseRequest(std::string_view datagram) {
  Request r;
  if (datagram.empty() || datagram.front() != kEscape) {
    // A text keeps its spaces at the end: successive texts are successive words.
    while (!datagram.empty() && datagram.back() == '\0') datagram.remove_suffix(1);
    std::string_view text = datagram;
    const std::string_view trimmed = trimEnd(text);
    // A caret at the end asks for a reply and is not keyed. It is looked for behind any line end:
    // "CQ^\r\n" becomes "CQ" with a reply, while text without a caret keeps its line end and
    // spaces.
    if (!trimmed.empty() && trimmed.back() == '^') {
      r.replyWhenSent = true;
      text = trimmed.substr(0, trimmed.size() - 1);
    }
    r.argument = std::string(text);
    return r;
  }
  // An escape byte alone carries no operation code, and reading the second byte would run past the
  // end.
  if (datagram.size() < 2) {
    r.op = Op::Unknown;
    return r;
  }
  r.code = datagram[1];
  r.op = opOf(r.code);
  // The reply text is given back as it was sent, spaces and all; other arguments are values.
  const std::string_view argument = datagram.substr(2);
  r.argument = std::string(r.op == Op::ReplyWhenSent ? argument : trimEnd(argument));
  if (r.op == Op::ReplyWhenSent) {
    while (!r.argument.empty() && (r.argument.back() == '\0')) r.argument.pop_back();
  }
  // Stays empty when the argument is missing or not a number, which keeps that case distinct from
  // a real 0.
  r.number = wholeNumber(r.argument);
  return r;
}

std::string describe(const Request& r) {
  const std::string code =
      r.code >= 32 && r.code < 127 ? std::string(1, r.code) : "\\x" + std::to_string(r.code);
  switch (r.op) {
    case Op::Text:
      return "text \"" + r.argument + "\"" + (r.replyWhenSent ? " with a reply" : "");
    case Op::Unknown:
      return "escape '" + code + "'";
    default:
      return "escape " + code + (r.argument.empty() ? "" : " \"" + r.argument + "\"");
  }
}

}  // namespace sparkwheel::cli::keyd

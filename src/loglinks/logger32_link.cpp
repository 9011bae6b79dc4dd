/*
 * Finds the Logger32 window by title, agrees on a numbered channel with it through posted
 * messages, then hands over contacts as tagged text records. Search ticks of onLinkTimer look for
 * the window and make an offer on channel 1; a refusal arms one retry tick, which moves to the
 * next channel. onChannelMessage takes the answers, and records go out only when connected_ is set
 * and a record window is known. currentPeriod_ is the state of the search: search period, retry
 * period, or 0 when no tick is awaited.
 */
#include "loglinks/logger32_link.h"

#include "loglinks/ascii_bytes.h"
#include "loglinks/qso_rules.h"
#include "loglinks/receive_pane_lines.h"

namespace sparkwheel {

namespace {

std::string channelName(int n) {
  std::string name = "Logger32 ";
  name += std::to_string(n);
  return name;
}

// An empty value adds nothing, so a contact without any field gives an empty record. The value
// "ABC" under CALL is preceded by CALL:3 in angle brackets, the length counted in characters.
void appendField(std::string& record, std::string_view tag, std::string_view value) {
  if (value.empty()) return;
  record += "<";
  record += tag;
  record += ':';
  record += std::to_string(characterCount(value));
  record += '>';
  record += value;
}

}  // namespace

Logger32Link::Logger32Link(const LinkEnvironment& env, LinkTimer& timer)
    : LoggingProgram(env), timer_(timer) {}

std::uint32_t Logger32Link::channel(int n) const {
  return env_.bus.registerMessage(channelName(n));
}

void Logger32Link::startLogger32Search() {
  if (connected_) return;
  // A link that waits for no tick (all channels refused, or a request still unanswered)
  // starts over with a search; otherwise it could never be started again.
  int expected = 0;
  // The exchange replaces only a 0, so a pending search or retry period is kept and the timer
  // restarts with it.
  currentPeriod_.compare_exchange_strong(expected, kSearchPeriodMs);
  timer_.start(currentPeriod_.load());
}

void Logger32Link::stopLogger32Search() {
  timer_.stop();
}

void Logger32Link::postOnChannel(std::uint64_t wParam, std::int64_t lParam) {
  platform::WindowMessage message;
  message.message = channelMessage_;
  message.wParam = wParam;
  message.lParam = lParam;
  env_.bus.post(loggerWindow_.load(), message);
}

void Logger32Link::onLinkTimer() {
  if (currentPeriod_.load() == kSearchPeriodMs) {
    const platform::WindowHandle window = env_.bus.findWindowByTitle(kWindowTitle);
    loggerWindow_ = window;
    if (window == 0) {
      reportLine(env_, kNotFound);
      return;
    }
    reportLine(env_, kFound);
    timer_.stop();
    currentPeriod_ = 0;
    // Set before the post, which uses it as the message number; handleMessage matches the answer
    // against it too.
    channelMessage_ = channel(1);
    reportLine(env_, std::string("Connected ").append(channelName(1)).append("\r\n"));
    postOnChannel(1, static_cast<std::int64_t>(env_.console));
    return;
  }
  // channelMessage_ tells which channel was refused, since registering a name again yields the
  // same number. After a refusal on channel 1 the offer goes out on "Logger32 2".
  for (int n = 1; n <= kChannels; ++n) {
    if (channelMessage_ == 0 || channelMessage_ != channel(n)) continue;
    if (n < kChannels) {
      channelMessage_ = channel(n + 1);
      postOnChannel(1, static_cast<std::int64_t>(env_.console));
      reportLine(
          env_,
          std::string("Attempting connection with ").append(channelName(n + 1)).append("\r\n"));
    } else {
      reportLine(env_, kUnable);
    }
    break;
  }
  // A retry is a single tick; the next refusal arms another, and after the last channel none
  // follows.
  timer_.stop();
  currentPeriod_ = 0;
}

bool Logger32Link::handleMessage(const platform::WindowMessage& message) {
  // Until a channel is chosen channelMessage_ is 0, and then no message is taken, not even one
  // numbered 0.
  if (channelMessage_ == 0 || message.message != channelMessage_) return false;
  return onChannelMessage(message.wParam, message.lParam);
}

// With wParam 0 a nonzero lParam accepts the offer and a zero one refuses it. With wParam 3 lParam
// carries the window that takes the records.
bool Logger32Link::onChannelMessage(std::uint64_t wParam, std::int64_t lParam) {
  if (wParam == 0 && lParam != 0) {
    connected_ = true;
    reportLine(env_, kAccepted);
    postOnChannel(2, 0);
    return true;
  }
  if (wParam == 0) {
    connected_ = false;
    reportLine(env_, kRejected);
    timer_.stop();
    // onLinkTimer tells a retry tick from a search tick by this value alone, so it is stored
    // before the timer starts.
    currentPeriod_ = kRetryPeriodMs;
    timer_.start(kRetryPeriodMs);
    return true;
  }
  if (wParam == 3) {
    recordWindow_ = static_cast<platform::WindowHandle>(lParam);
    timer_.stop();
    return true;
  }
  return false;
}

std::string Logger32Link::qsoRecord(std::string_view call, std::string_view name,
                                    std::string_view qth, std::string_view sent,
                                    std::string_view received) {
  std::string record;
  appendField(record, "CALL", call);
  appendField(record, "NAME", name);
  appendField(record, "QTH", qth);
  appendField(record, "RST_SENT", sent);
  appendField(record, "RST_RCVD", received);
  return record;
}

void Logger32Link::sendRecord(std::string_view record) {
  platform::WindowMessage message;
  message.message = platform::kWmSetText;
  message.text = std::string(record);
  // Logger32 stores the record before it answers; a hung one must not hold the console.
  env_.bus.sendTimeout(recordWindow_, message, std::chrono::milliseconds(3000));
}

void Logger32Link::sendQsoToLogger32() {
  if (!connected_) {
    reportLine(env_, kNotFound);
    return;
  }
  std::string record =
      qsoRecord(env_.qso.hisCall.text(), env_.qso.hisName.text(), env_.qso.hisQth.text(),
                env_.qso.reportSent.text(), env_.qso.reportReceived.text());
  // The empty test has to come before the "0" is added, as the record could not be empty after
  // that.
  if (record.empty() || recordWindow_ == 0) return;
  record += "0";
  const auto bytes = toAsciiBytes(record);
  if (!bytes) {
    env_.messageBox.show(kNotAscii);
    return;
  }
  // The text is known to be ASCII here, so bytes and characters count the same; the added "0" is
  // included.
  if (bytes->size() > kMaxRecordCharacters) {
    env_.messageBox.show(kRecordTooLong);
    return;
  }
  sendRecord(*bytes);
}

void Logger32Link::sendSaveRecord() {
  if (connected_ && recordWindow_ != 0) sendRecord(kSaveRecord);
}

void Logger32Link::sendClearRecord() {
  if (connected_ && recordWindow_ != 0) sendRecord(kClearRecord);
}

void Logger32Link::sendQsoToLog() {
  sendQsoToLogger32();
  endHandOff();
}

void Logger32Link::saveQsoInLog() {
  sendSaveRecord();
}

// resetQso runs even when there is no link to take the clear record.
void Logger32Link::clearQso() {
  sendClearRecord();
  resetQso();
}

bool Logger32Link::findLogger32Window() {
  const platform::WindowHandle window = env_.bus.findWindowByTitle(kWindowTitle);
  loggerWindow_ = window;
  return window != 0;
}

void Logger32Link::restartSearchFromHousekeeping() {
  // Unlike startLogger32Search, this overwrites a pending retry period as well, so the next tick
  // searches for the window again.
  currentPeriod_ = kSearchPeriodMs;
  env_.ui.invokeSync([this] { timer_.start(kSearchPeriodMs); });
}

}  // namespace sparkwheel

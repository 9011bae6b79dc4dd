/*
 * Drives the HamLog window with numbered copy-data messages sent through command(). A read works
 * by flag: the caller sets the flag for one destination and sends the read command, and
 * onDataCopy, entered while that send still waits, stores the reply where the flag points.
 * Hand-off, save and clear first look for the window and run probeHamLog before they send their
 * own commands. The flags, the reply buffer and the UTC state belong to the UI thread;
 * hamlogFound_ is atomic because sendPtt reads it on the timer thread.
 */
#include "loglinks/hamlog_link.h"

#include "loglinks/ascii_bytes.h"
#include "loglinks/qso_rules.h"
#include "loglinks/receive_pane_lines.h"
#include "platform/text_numbers.h"
#include "platform/utf8.h"

namespace sparkwheel {

HamLogLink::HamLogLink(const LinkEnvironment& env) : LoggingProgram(env) {}

platform::WindowHandle HamLogLink::findHamLog() const {
  return env_.bus.findWindowByClass(hamlog::kWindowClass);
}

// The console's handle travels in wParam as the sender. Callers here ignore the result; whether
// HamLog responds is judged by the probe's read-back.
std::optional<platform::LResult> HamLogLink::command(platform::WindowHandle hamlog,
                                                     std::uint64_t number, std::string_view bytes) {
  platform::WindowMessage message;
  message.message = platform::kWmCopyData;
  message.wParam = env_.console;
  message.copyData = platform::CopyData{number, {bytes.begin(), bytes.end()}};
  return env_.bus.sendTimeout(hamlog, message, hamlog::kSendTimeout);
}

// Text with a byte outside printable ASCII is dropped without a word, so a caller that must tell
// the operator tests toAsciiBytes first.
void HamLogLink::sendAscii(platform::WindowHandle hamlog, std::uint64_t number,
                           std::string_view text) {
  if (const auto bytes = toAsciiBytes(text))
    command(hamlog, number, std::string_view(*bytes).substr(0, hamlog::kAsciiPayloadBytes));
}

void HamLogLink::sendAnsi(platform::WindowHandle hamlog, std::uint64_t number,
                          std::string_view text) {
  std::string bytes = env_.encoder.fromUtf8(text);
  bytes.push_back('\0');  // HamLog reads a C string; cbData counts the zero
  command(hamlog, number, bytes);
}

// Proves the link by a round trip: keep the call field, write "****", read it back, then restore.
// With "ABC" in the field, replyBuffer_ holds "ABC", then nothing, then "****", and "ABC" is
// written back at the end.
bool HamLogLink::probeHamLog() {
  const platform::WindowHandle hamlog = findHamLog();
  if (hamlog == 0) {
    hamlogFound_ = false;
    return false;
  }
  // Each read starts from an empty buffer: a HamLog that stopped answering must not pass on
  // the "****" a previous probe left there.
  replyBuffer_.clear();
  toBuffer_ = true;
  // The reply arrives inside this send, so replyBuffer_ can be copied on the next line; without an
  // answer it stays empty.
  command(hamlog, hamlog::kReadCall);
  const std::string saved = replyBuffer_;
  command(hamlog, hamlog::kWriteCall, "****");
  replyBuffer_.clear();
  toBuffer_ = true;
  command(hamlog, hamlog::kReadCall);
  if (replyBuffer_ != "****") {
    hamlogFound_ = false;
    return false;
  }
  const auto restore = toAsciiBytes(saved);
  if (!restore) {
    hamlogFound_ = false;  // the call field keeps "****"
    return false;
  }
  command(hamlog, hamlog::kWriteCall, *restore);
  hamlogFound_ = true;
  return true;
}

// The flags and replyBuffer_ have no lock, so the probe has to run on the UI thread, where the
// replies are handled too.
void HamLogLink::probeFromAnyThread() {
  env_.ui.invokeSync([this] { probeHamLog(); });
}

void HamLogLink::failed() {
  env_.receive.receiveEnabled.store(true);
  env_.hooks.restartSpeedSamples();
}

// A new call opens a new entry and finishes with the enter command. A repeat with the same call
// skips both and sends the current date and time instead.
void HamLogLink::sendQsoToLog() {
  LoggedQso& logged = env_.logged;
  const platform::WindowHandle hamlog = findHamLog();
  if (hamlog == 0) {
    // A hand-off started from the keyboard reports in the receive pane rather than in a box, and
    // clearing the flag limits that to one failure.
    if (logged.qsoFromKeyboard) {
      reportFailure(env_, kNotFoundLine);
      logged.qsoFromKeyboard = false;
    } else {
      env_.messageBox.show(kStartHamLog);
    }
    failed();
    return;
  }
  if (!probeHamLog()) {
    if (logged.qsoFromKeyboard) {
      reportFailure(env_, kCantSendLine);
      logged.qsoFromKeyboard = false;
    } else {
      env_.messageBox.show(kCantSendDot);
    }
    failed();
    return;
  }
  const std::string call = env_.qso.hisCall.text();
  // lastLoggedCall still holds the call of the previous hand-off here. It is updated only further
  // down, so both comparisons in this method give the same answer.
  if (call != logged.lastLoggedCall) command(hamlog, hamlog::kNewEntry);

  switch (loggedModeLetter(env_.settings)) {
    case 'C':
      sendAscii(hamlog, hamlog::kMode, "CW");
      break;
    case 'A':
      sendAscii(hamlog, hamlog::kMode, "A1A");
      break;
    // Any other letter, and the 0 of a missing position, sends no mode.
    default:
      break;
  }

  if (const std::string name = env_.qso.hisName.text(); !name.empty())
    sendAnsi(hamlog, hamlog::kName, firstCharacters(name, hamlog::kNameCharacters));

  const std::string qth = env_.qso.hisQth.text();
  // The two QTH forms exclude each other: text that yields a code is not sent to the text field as
  // well.
  if (const auto code = qthCode(qth)) {
    sendAnsi(hamlog, hamlog::kQthCode, *code);
  } else if (!qth.empty()) {
    sendAnsi(hamlog, hamlog::kQthText, firstCharacters(qth, hamlog::kQthCharacters));
  }

  // Only the first three characters go out, so "599 001" is sent from "599"; the received report
  // below is not cut this way.
  if (const std::string sent = env_.qso.reportSent.text(); !sent.empty())
    sendAscii(hamlog, hamlog::kReportSent, reportWithNines(firstCharacters(sent, 3)));

  if (const std::string received = env_.qso.reportReceived.text(); !received.empty()) {
    const std::string nines = reportWithNines(received);
    // Tested here because sendAscii would drop the report silently. This return comes before the
    // call is sent and skips endHandOff.
    if (!toAsciiBytes(nines)) {
      env_.messageBox.show(kEnglishOnlyReport);
      return;
    }
    sendAscii(hamlog, hamlog::kReportReceived, nines);
  }

  // A call of fewer than two characters sends neither the domestic or foreign choice nor the call,
  // date and time, but still reaches endHandOff.
  if (characterCount(call) >= 2) {
    command(hamlog, isDomesticCall(call) ? hamlog::kDomestic : hamlog::kForeign);
    if (call != logged.lastLoggedCall) {
      logged.lastLoggedCall = call;
      if (!toAsciiBytes(call)) {
        env_.messageBox.show(kEnglishOnlyCall);
        return;
      }
      sendAscii(hamlog, hamlog::kEnterCall, call);
    } else {
      // The status reply arrives during this send and refreshes hamlogUtc_, so the choice of clock
      // below follows HamLog's present setting. Without a reply the earlier value stays in force.
      toStatus_ = true;
      command(hamlog, hamlog::kReadStatus);
      using platform::twoDigits;
      const platform::CalendarTime t =
          hamlogUtc_ > 0 ? env_.clock.utcTime() : env_.clock.localTime();
      const std::string date =
          twoDigits(t.year) + "/" + twoDigits(t.month) + "/" + twoDigits(t.day);
      // At five past two in the afternoon this gives "14:05U" from the UTC clock when hamlogUtc_
      // is 1 or 2, and "14:05J" from the local clock when it is 0.
      const std::string time =
          twoDigits(t.hour) + ":" + twoDigits(t.minute) + (hamlogUtc_ > 0 ? "U" : "J");
      sendAscii(hamlog, hamlog::kDate, date.substr(0, 8));
      sendAscii(hamlog, hamlog::kTime, time.substr(0, 6));
    }
  }
  endHandOff();
}

// Refuses in this order: no window, no completed hand-off, failed probe. The probe comes last
// since it overwrites HamLog's call field for a moment.
void HamLogLink::saveQsoInLog() {
  LoggedQso& logged = env_.logged;
  const platform::WindowHandle hamlog = findHamLog();
  if (hamlog == 0) {
    if (logged.saveFromMacro) {
      reportFailure(env_, kSaveNotFoundLine);
      logged.saveFromMacro = false;
    } else {
      env_.messageBox.show(kStartHamLog);
    }
    failed();
    return;
  }
  if (!logged.qsoSent) {
    if (logged.saveFromMacro) {
      reportFailure(env_, kSaveCantSendLine);
      logged.saveFromMacro = false;
    } else {
      env_.messageBox.show(kPushQsoFirst, "Sparkwheel", platform::MessageIcon::Warning);
    }
    // SAVE is disabled because no completed hand-off stands behind it.
    env_.qso.save.setEnabled(false);
    failed();
    return;
  }
  if (!probeHamLog()) {
    if (logged.saveFromMacro) {
      reportFailure(env_, kSaveCantSendLine);
      logged.saveFromMacro = false;
    }
    env_.messageBox.show(kCantSend);
    failed();
    return;
  }
  command(hamlog, hamlog::kSave);
  resetQso();
  env_.hooks.applyFocusRule();
}

// Without a HamLog window only resetQso runs. With one, a failed probe returns before resetQso, so
// the contact in the console is kept.
void HamLogLink::clearQso() {
  if (const platform::WindowHandle hamlog = findHamLog(); hamlog != 0) {
    if (!probeHamLog()) {
      env_.messageBox.show(kCantSend);
      failed();
      return;
    }
    command(hamlog, hamlog::kNewEntry);
  }
  resetQso();
}

// The flag is set before the send because the reply comes back during it. A number that is no
// field request returns with no flag set and nothing sent.
void HamLogLink::requestHamLogField(std::uint64_t number) {
  const platform::WindowHandle hamlog = findHamLog();
  if (hamlog == 0) return;
  switch (number) {
    case hamlog::kReadCall:
      toCall_ = true;
      break;
    case hamlog::kReadName:
      toName_ = true;
      break;
    case hamlog::kReadQth:
    case hamlog::kReadQthField:
      toQth_ = true;
      break;
    default:
      return;  // not a field request
  }
  command(hamlog, number);
}

// One reply serves one flag and clears it, tested in the order call, name, QTH, status, buffer.
// With no flag set the message was not asked for and is left unhandled.
bool HamLogLink::onDataCopy(const platform::CopyData& data) {
  if (!(toCall_ || toName_ || toQth_ || toStatus_ || toBuffer_)) return false;
  // The reply is a C string in a bounded buffer: up to its zero byte, at most 127 bytes.
  const std::size_t taken = std::min(data.bytes.size(), hamlog::kReplyBytes);
  std::size_t length = 0;
  while (length < taken && data.bytes[length] != 0) ++length;
  // A reply of 128 or more bytes without a zero is cut to 127; "ABC", a zero byte and "D" give
  // length 3.
  if (length == hamlog::kReplyBytes) length = hamlog::kReplyBytes - 1;
  const std::string raw(data.bytes.begin(), data.bytes.begin() + static_cast<long>(length));
  const std::string text = platform::utf16ToUtf8(env_.codePage.toUtf16(raw));
  if (toCall_) {
    env_.qso.hisCall.setText(text);
    toCall_ = false;
  } else if (toName_) {
    env_.qso.hisName.setText(text);
    toName_ = false;
  } else if (toQth_) {
    env_.qso.hisQth.setText(text);
    toQth_ = false;
  } else if (toStatus_) {
    // The sixth character decides: 'U' gives 1, 'Z' gives 2, and anything else, or a reply shorter
    // than six characters, gives 0.
    const char32_t s = [&] {
      const std::u32string chars = platform::utf8ToUtf32(text);
      return chars.size() >= 6 ? chars[5] : U'\0';
    }();
    hamlogUtc_ = s == U'U' ? 1 : s == U'Z' ? 2 : 0;
    toStatus_ = false;
  } else {
    replyBuffer_ = text;
    toBuffer_ = false;
  }
  return true;
}

// copyData is tested before it is dereferenced, and a copy-data message that answers no request
// returns false.
bool HamLogLink::handleMessage(const platform::WindowMessage& message) {
  return message.message == platform::kWmCopyData && message.copyData &&
         onDataCopy(*message.copyData);
}

bool HamLogLink::sendPtt(bool on) {
  // PTT goes up only through a HamLog the last probe found; it is dropped through any HamLog
  // window there is, since a probe that failed meanwhile (a call field holding text that is
  // not ASCII) says nothing about HamLog still keying the transmitter.
  if (on && !hamlogFound_) return false;
  const platform::WindowHandle hamlog = findHamLog();
  if (hamlog == 0) return false;
  // The true below means that the command was issued; the result of the send is not examined.
  command(hamlog, on ? hamlog::kPttOn : hamlog::kPttOff);
  return true;
}

}  // namespace sparkwheel

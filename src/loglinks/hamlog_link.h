// The link to HamLog: its main window (class "TThwin") takes numbered copy-data commands, and
// answers a read request by sending a copy-data message back to the console's window before
// the request's own send returns.
//
// Threads: everything runs on the UI thread (the thread that owns the console window), except
// findHamLog, hamlogFound and sendPtt, which the keying timer thread calls too, and
// probeFromAnyThread, which carries the probe over to the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "loglinks/link_environment.h"
#include "loglinks/logging_program.h"

namespace sparkwheel {

namespace hamlog {
// dwData of the commands.
inline constexpr std::uint64_t kWriteCall = 1;
inline constexpr std::uint64_t kDate = 2;
inline constexpr std::uint64_t kTime = 3;
inline constexpr std::uint64_t kReportSent = 4;
inline constexpr std::uint64_t kReportReceived = 5;
inline constexpr std::uint64_t kMode = 7;
inline constexpr std::uint64_t kQthCode = 8;
inline constexpr std::uint64_t kName = 11;
inline constexpr std::uint64_t kQthText = 12;
inline constexpr std::uint64_t kNewEntry = 16;
inline constexpr std::uint64_t kPttOn = 23;
inline constexpr std::uint64_t kPttOff = 24;
inline constexpr std::uint64_t kForeign = 25;
inline constexpr std::uint64_t kDomestic = 26;
inline constexpr std::uint64_t kReadCall = 101;
inline constexpr std::uint64_t kReadStatus = 103;
inline constexpr std::uint64_t kReadQthField = 108;
inline constexpr std::uint64_t kReadName = 111;
inline constexpr std::uint64_t kReadQth = 112;
inline constexpr std::uint64_t kEnterCall = 0x00030001;
inline constexpr std::uint64_t kSave = 0x00080012;

inline constexpr std::string_view kWindowClass = "TThwin";
// HamLog answers at once; a HamLog that hangs must not hold the console or the keying timer.
inline constexpr std::chrono::milliseconds kSendTimeout{3000};
// The largest reply taken: the text ends at its first zero byte, or after 127 bytes.
inline constexpr std::size_t kReplyBytes = 128;
// ASCII payloads of a hand-off longer than this are cut (HamLog's own fields are shorter).
inline constexpr std::size_t kAsciiPayloadBytes = 131;
inline constexpr std::size_t kNameCharacters = 120;
inline constexpr std::size_t kQthCharacters = 127;
}  // namespace hamlog

class HamLogLink final : public LoggingProgram {
 public:
  // Texts the operator sees.
  static constexpr std::string_view kNotFoundLine = "HamLog not found\r\n";
  static constexpr std::string_view kStartHamLog = "Pls start HamLog";
  static constexpr std::string_view kCantSendLine = "Can't send data to HamLog\r\n";
  static constexpr std::string_view kCantSendDot = "Can't send data to HamLog.";
  static constexpr std::string_view kCantSend = "Can't send data to HamLog";
  static constexpr std::string_view kEnglishOnlyReport = "English Only!!";
  static constexpr std::string_view kEnglishOnlyCall = "English only";
  static constexpr std::string_view kSaveNotFoundLine = "Pls start HamLog!!\r\n";
  static constexpr std::string_view kSaveCantSendLine = "Can't send data to HamLog!!\r\n";
  static constexpr std::string_view kPushQsoFirst =
      "Can't send data to HamLog\r\nPls push QSO button previously";

  explicit HamLogLink(const LinkEnvironment& env);

  // HamLog's main window, 0 when it is not running. Any thread.
  platform::WindowHandle findHamLog() const;
  bool hamlogWindowPresent() const { return findHamLog() != 0; }

  // Checks that HamLog takes and gives back its call field (leaving it as it was).
  bool probeHamLog();
  // The keying engine's housekeeping runs the probe from its timer thread: on the UI thread.
  void probeFromAnyThread();

  void sendQsoToLog() override;
  void saveQsoInLog() override;
  void clearQso() override;
  // Ctrl+F1..F4: asks HamLog for a field (101 call, 111 name, 112 or 108 QTH) and lets the
  // reply fill the matching QSO field.
  void requestHamLogField(std::uint64_t command);

  // The console's handler of copy-data messages; true when the message answered a request.
  // The console gives every message to handleMessage, which picks the copy-data ones.
  bool onDataCopy(const platform::CopyData& data);
  bool handleMessage(const platform::WindowMessage& message);

  // PTT through HamLog (commands 23 and 24), from the keying timer thread. False, and nothing
  // sent, when HamLog's window is gone, and for PTT on also when the last probe failed.
  bool sendPtt(bool on);

  bool hamlogFound() const { return hamlogFound_.load(); }
  int hamlogUtc() const { return hamlogUtc_; }
  const std::string& replyBuffer() const { return replyBuffer_; }

 private:
  std::optional<platform::LResult> command(platform::WindowHandle hamlog, std::uint64_t number,
                                           std::string_view bytes = {});
  void sendAscii(platform::WindowHandle hamlog, std::uint64_t number, std::string_view text);
  void sendAnsi(platform::WindowHandle hamlog, std::uint64_t number, std::string_view text);
  void failed();  // receive enabled again, speed samples restart

  std::atomic<bool> hamlogFound_{false};
  bool toCall_ = false, toName_ = false, toQth_ = false, toStatus_ = false, toBuffer_ = false;
  std::string replyBuffer_;
  int hamlogUtc_ = 0;
};

}  // namespace sparkwheel

// The link to Logger32: a handshake on one of the registered channels "Logger32 1" ...
// "Logger32 5", paced by the console's link timer, after which Logger32 names a window whose
// text the console sets to each record.
//
// Threads: the UI thread runs everything, except findLogger32Window and
// restartSearchFromHousekeeping, which the keying timer's housekeeping calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "loglinks/link_environment.h"
#include "loglinks/link_timer.h"
#include "loglinks/logging_program.h"

namespace sparkwheel {

class Logger32Link final : public LoggingProgram {
 public:
  static constexpr int kSearchPeriodMs = 8000;
  static constexpr int kRetryPeriodMs = 200;
  static constexpr int kChannels = 5;
  static constexpr std::string_view kWindowTitle = "Logger32";
  // Records are sent whole up to this many characters (the terminator not counted); a longer
  // one is refused with kRecordTooLong rather than cut into a record Logger32 would misread.
  static constexpr std::size_t kMaxRecordCharacters = 1023;

  static constexpr std::string_view kNotFound = "Logger32 not found\r\n";
  static constexpr std::string_view kFound = "Logger32 found\r\n";
  static constexpr std::string_view kAccepted = "Connection accepted\r\n";
  static constexpr std::string_view kRejected = "Connection rejected\r\n";
  static constexpr std::string_view kUnable = "Unable to connect to Logger32\r\n";
  static constexpr std::string_view kNotAscii = "Logger32 accept only alphabet numbers symbols";
  static constexpr std::string_view kRecordTooLong = "Logger32 record too long";
  static constexpr std::string_view kSaveRecord = "<APP_LOGQSO:0>0";
  static constexpr std::string_view kClearRecord =
      "<CALL:0><RST_RCVD:0><RST_SENT:0><NAME:0><QTH:0>0";

  Logger32Link(const LinkEnvironment& env, LinkTimer& timer);

  // Starts the link timer (at the current period, the search period when none) unless
  // connected.
  void startLogger32Search();
  // The option dialog switched to HamLog.
  void stopLogger32Search();

  // The console's timer handler (every id).
  void onLinkTimer();
  // The console's window procedure gives every message here first; true when it was this
  // channel's and handled (false: default processing).
  bool handleMessage(const platform::WindowMessage& message);
  bool onChannelMessage(std::uint64_t wParam, std::int64_t lParam);

  // The QSO record, then the hand-off ends as with HamLog (SAVE enabled) even when Logger32
  // was not reached: the pane has said so.
  void sendQsoToLog() override;
  // The save record; the QSO fields and SAVE stay as they are (Logger32 keeps its entry
  // until Clear).
  void saveQsoInLog() override;
  // The clear record, then the QSO fields are emptied whether or not Logger32 was reached.
  void clearQso() override;

  void sendQsoToLogger32();
  void sendSaveRecord();
  void sendClearRecord();

  // Housekeeping: looks for the "Logger32" window and keeps its handle.
  bool findLogger32Window();
  // Housekeeping, when the window is gone: search again at the search period.
  void restartSearchFromHousekeeping();

  // The QSO record of the fields, "" when every field is empty.
  static std::string qsoRecord(std::string_view call, std::string_view name, std::string_view qth,
                               std::string_view sent, std::string_view received);

  bool logger32Connected() const { return connected_; }
  platform::WindowHandle recordWindow() const { return recordWindow_; }
  platform::WindowHandle loggerWindow() const { return loggerWindow_.load(); }
  std::uint32_t channelMessage() const { return channelMessage_; }
  int currentPeriod() const { return currentPeriod_.load(); }

 private:
  std::uint32_t channel(int n) const;  // the registered number of "Logger32 n"
  void postOnChannel(std::uint64_t wParam, std::int64_t lParam);
  void sendRecord(std::string_view record);

  LinkTimer& timer_;
  std::atomic<platform::WindowHandle> loggerWindow_{0};
  std::uint32_t channelMessage_ = 0;
  bool connected_ = false;
  platform::WindowHandle recordWindow_ = 0;
  std::atomic<int> currentPeriod_{kSearchPeriodMs};
};

}  // namespace sparkwheel

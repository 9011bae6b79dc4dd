// The transcript: the receive pane's text written turn by turn to a file stamped with the
// local time, in the settings file's folder. Every write opens the file, appends and closes
// it, so nothing is held open and a crash loses at most the current turn.
//
// Calling context: writeTranscriptTurn and flushAtShutdown read the receive pane directly.
// Call them where the pane may be read: on the UI thread or inside a UiDispatcher::invokeSync
// (the keying echo and the received-text presentation already hold one when the turn
// changes). They never dispatch themselves, so a caller inside invokeSync cannot deadlock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/controls.h"
#include "receive/transcript_hook.h"

namespace sparkwheel {

class TranscriptFile final : public TranscriptHook {
 public:
  // Who starts recording decides the header line.
  enum class Starter { StartUp, OptionDialog };

  inline static constexpr std::string_view kNoSettingsFolder =
      "Saveが選択されましたが、保存先ファイルがセットされていません。\r\n"
      "諸設定を保存の上、SPWLアプリを再起動して諸設定ファイルから開始して下さい。";

  TranscriptFile(platform::RichTextPane& receivePane, const platform::Clock& clock,
                 platform::MessageBox& messageBox);

  // The path of the settings file last applied (or already cut to its folder); "" when none.
  void setSettingsPath(std::string_view settingsPath);
  std::string settingsFolder() const;

  // Starts a new file named by the current local minute and writes its header. Without a
  // settings folder nothing starts (the option dialog also shows kNoSettingsFolder).
  bool startRecording(Starter starter);

  bool transcriptOn() const override;
  // "TX" or "RX": appends the turn's text, then "\rTX> " or "\rRX> " and "[%H:%MJ]".
  void writeTranscriptTurn(std::string_view turn) override;
  // Shut-down: appends the last turn's text.
  void flushAtShutdown();

  std::string path() const;
  // The last write's failure ("" when it succeeded); failures never stop recording.
  std::string lastWriteError() const;

  // "%Y%m%d[%H%MJ]" and "[%H:%MJ]" of a local time.
  static std::string fileStamp(const platform::CalendarTime& t);
  static std::string turnStamp(const platform::CalendarTime& t);

 private:
  std::string takeTurnTextLocked();
  void appendLocked(const std::string& bytes);

  platform::RichTextPane& pane_;
  const platform::Clock& clock_;
  platform::MessageBox& messageBox_;

  std::atomic<bool> on_{false};
  mutable std::mutex mutex_;
  std::string folder_;
  std::string path_;
  std::string lastWriteError_;
  int lastWrittenLength_ = 0;
};

}  // namespace sparkwheel

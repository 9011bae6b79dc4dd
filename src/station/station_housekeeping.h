// The keying engine's slow pass, done for the station: which logging program is there (the
// main window's caption ends in "[with Hamlog]" or "[with Logger32]"), the Logger32 search
// started again while Logger32 is missing, HamLog probed again while PTT waits for it, and the
// caption itself, with the own call and name and the settings file's name.
//
// Threads: housekeep() runs on the keying timer's thread and reaches the caption and the own
// data through the UI dispatcher; the settings file title is set on the UI thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "loglinks/hamlog_link.h"
#include "loglinks/logger32_link.h"
#include "platform/ui_dispatcher.h"
#include "settings/settings_store.h"
#include "transmit/key_output.h"
#include "transmit/keying_engine.h"
#include "transmit/keying_state.h"
#include "transmit/transmit_text.h"

namespace sparkwheel {

class StationConsole;

class StationHousekeeping final : public KeyingHousekeeping {
 public:
  static constexpr std::string_view kTitlePrefix = " Sparkwheel V16.0.0 ";
  static constexpr std::string_view kWithHamLog = "  [with Hamlog]";
  static constexpr std::string_view kWithLogger32 = "  [with Logger32]";

  StationHousekeeping(platform::UiDispatcher& ui, const KeyingState& keying, const KeyOutput& key,
                      const TransmitText& text, const std::atomic<bool>& hamlogLogs,
                      HamLogLink& hamlog, Logger32Link& logger32, StationConsole& console);

  void housekeep() override;

  // " (station.spwl)", or the path itself when it has no folder; the caption shows it.
  void setSettingsFileTitle(std::string title);
  std::string settingsFileTitle() const;

 private:
  platform::UiDispatcher& ui_;
  const KeyingState& keying_;
  const KeyOutput& key_;
  const TransmitText& text_;
  const std::atomic<bool>& hamlogLogs_;  // the logging program in force is HamLog
  HamLogLink& hamlog_;
  Logger32Link& logger32_;
  StationConsole& console_;

  mutable std::mutex titleMutex_;  // set on the UI thread, read on the timer thread
  std::string settingsFileTitle_;
};

}  // namespace sparkwheel

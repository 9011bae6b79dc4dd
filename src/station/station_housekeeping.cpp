/*
 * Each pass picks the caption's suffix from the logging program in force, has the UI thread
 * compose and set the caption, and then probes HamLog if PTT depends on it. The settings file
 * title is written by one thread and read by another, so it has its own mutex.
 */
#include "station/station_housekeeping.h"

#include "loglinks/link_environment.h"
#include "station/station.h"

namespace sparkwheel {

StationHousekeeping::StationHousekeeping(platform::UiDispatcher& ui, const KeyingState& keying,
                                         const KeyOutput& key, const TransmitText& text,
                                         const std::atomic<bool>& hamlogLogs, HamLogLink& hamlog,
                                         Logger32Link& logger32, StationConsole& console)
    : ui_(ui),
      keying_(keying),
      key_(key),
      text_(text),
      hamlogLogs_(hamlogLogs),
      hamlog_(hamlog),
      logger32_(logger32),
      console_(console) {}

void StationHousekeeping::housekeep() {
  std::string_view suffix;
  if (hamlogLogs_.load()) {
    if (hamlog_.hamlogWindowPresent()) suffix = kWithHamLog;
  } else if (logger32_.findLogger32Window()) {
    suffix = kWithLogger32;
  } else {
    logger32_.restartSearchFromHousekeeping();
  }
  // Copied before the hop to the UI thread, so titleMutex_ is not held while this thread waits
  // there. A UI thread blocked in setSettingsFileTitle could not serve the call.
  const std::string file = settingsFileTitle();
  ui_.invokeSync([&] {
    const OwnData own = text_.ownData();
    std::string who = own.myCall;
    if (!own.myName.empty()) who += "-" + own.myName;
    console_.setMainTitle(std::string(kTitlePrefix) + who + file + std::string(suffix));
  });
  // PTT waits for HamLog: look for it again, so the next transmission can go through it.
  if (keying_.pttLeadMs.load() > 0 && key_.pttThroughMissingHamLog()) {
    hamlog_.probeFromAnyThread();
  }
}

void StationHousekeeping::setSettingsFileTitle(std::string title) {
  std::lock_guard lock(titleMutex_);
  settingsFileTitle_ = std::move(title);
}

std::string StationHousekeeping::settingsFileTitle() const {
  std::lock_guard lock(titleMutex_);
  return settingsFileTitle_;
}

}  // namespace sparkwheel

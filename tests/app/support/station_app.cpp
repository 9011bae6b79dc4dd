/*
 * Builds the program under test around a chosen sound source and drives it with simulated keyboard
 * input. The constructor fixes the source and the replay name, keyingSlots() puts that name into
 * the settings, and start() writes them to the temporary folder and loads them. start() also
 * activates the main window, so call it before key(), which follows the application's focus.
 */
#include "app/support/station_app.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/sound_devices.h"
#include "common/cw_synth.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/sndfile/sndfile_capture.h"
#include "receive/morse_table.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"

namespace sparkwheel::testing {

std::string stationOptions(char loggingProgram, char pttControl, char mode, char pttLead) {
  OptionString options;
  options.set(OptionString::kLoggingProgram, loggingProgram);
  options.set(OptionString::kPttControl, pttControl);
  options.set(OptionString::kLoggedMode, mode);
  options.set(OptionString::kPttLead, pttLead);
  return options.text();
}

std::string writeCwRecording(const std::string& path, const std::string& text, double wpm,
                             double leadMs) {
  MorseTables tables;
  // The fixed seed gives both calls below the same random sequence on each run, so a test gets the
  // same recording every time.
  cli::SeededRandom random(11);
  std::vector<float> mix;
  cli::Sending sending;
  sending.text = text;
  sending.wpm = wpm;
  sending.toneHz = 603;
  cli::addSending(mix, tables, sending, leadMs, random);
  cli::addNoise(mix, sending.amplitude, 25.0, random);
  return cli::writeWav(path, mix, 11025, 1);
}

StationApp::StationApp(const std::string& recording, bool realTime) {
  if (recording.empty()) {
    audio_ = std::make_unique<platform::memory::MemoryAudioCapture>();
  } else {
    // The same entry names the device here and in keyingSlots(), which is how the settings select
    // this recording. It stays empty without one.
    replayName = app::SoundDevices::replayEntry(recording);
    audio_ = std::make_unique<app::SoundDevices>(
        nullptr,
        std::make_unique<platform::sndfile::SndfileCapture>(
            recording,
            realTime ? platform::sndfile::Pacing::RealTime : platform::sndfile::Pacing::Fast),
        replayName);
  }
  // The harness is given the capture by reference, so audio_ must exist first and outlive it.
  harness_ = std::make_unique<AppHarness>(folder, *audio_);
}

StationApp::~StationApp() {
  // The program goes before its sound device.
  harness_.reset();
}

bool StationApp::start(const std::vector<std::pair<int, std::string>>& slots) {
  bool started = false;
  if (slots.empty()) {
    started = harness_->app().start();
  } else {
    const std::string settings = folder.file("station.spwl");
    writeSettingsFile(settings, slots);
    started = harness_->app().start(settings);
  }
  // Qt reports no focus widget while no window is active, and key() relies on one. This runs even
  // if the start failed.
  QApplication::setActiveWindow(&harness_->app().frame());
  return started;
}

std::vector<std::pair<int, std::string>> StationApp::keyingSlots() const {
  return {{slot::KeyPort, "COM3"},         {slot::KeyLine, "RTS"},
          {slot::SoundDevice, replayName}, {slot::ToneFrequency, "ToneAUTO"},
          {slot::ThresholdAuto, "ThreON"}, {slot::SoundChannel, "LeftTone"}};
}

void StationApp::type(int id, const std::string& text) {
  QLineEdit* edit = field(id);
  edit->setFocus(Qt::MouseFocusReason);
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

std::vector<std::string> StationApp::localTimeStamp() {
  // One clock reading serves both strings, so they cannot straddle midnight. 5 March 2024, 09:07
  // gives "2 24/03/05" and "3 09:07J".
  const platform::CalendarTime t = harness_->clock.localTime();
  char date[16], time[16];
  std::snprintf(date, sizeof date, "2 %02d/%02d/%02d", t.year % 100, t.month, t.day);
  std::snprintf(time, sizeof time, "3 %02d:%02dJ", t.hour, t.minute);
  return {date, time};
}

void StationApp::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // With nothing focused, keys go to the transmit pane.
  const auto target = [&] { return focused() ? focused() : form().control(ids::kTransmitPane); };
  QTest::keyPress(target(), key, modifiers);
  QTest::keyRelease(target(), key, modifiers);
}

}  // namespace sparkwheel::testing

/*
 * Gives a station its controls and services in memory and records what it asks of them. controls()
 * and services() hand out bundles that refer to members, so their owners must outlive the station
 * bound to them. The console, link timer and shell each guard their record with a mutex of their
 * own, and their getters return copies, so a test can read while another thread writes.
 */
#include "station/memory/memory_station.h"

#include "receive/tone_level.h"

namespace sparkwheel::memory {

MemoryStationControls::MemoryStationControls()
    : hisCallCaption("HisCall (F1)"),
      spectrumDisplay(kSpectrumDisplayWidth, kSpectrumDisplayHeight),
      levelDisplay(kLevelDisplayWidth, kLevelDisplayHeight) {}

// The list is positional and must follow the member order of StationControls; two controls of one
// type, such as nr1 and nr2, could be swapped without a compile error.
StationControls MemoryStationControls::controls() {
  return StationControls{
      receivePane,
      transmitPane,
      hisCall,
      hisName,
      hisQth,
      reportSent,
      reportReceived,
      greeting,
      soundDevices,
      hisCallCaption,
      receiveSpeedLabel,
      receiveSpeedSlider,
      autoSpeed,
      transmitSpeedSlider,
      transmitSpeedLabel,
      autoCq,
      save,
      portLabel,
      spectrumDisplay,
      levelDisplay,
      toneLabel,
      thresholdLabel,
      toneAuto,
      thresholdAuto,
      nr1,
      nr2,
      qrm,
      inputVolume,
      txEdit,
      messageBox,
  };
}

void WindowlessConsole::focusTransmitPane() {
  std::lock_guard lock(mutex_);
  ++focusToTransmit_;
}

void WindowlessConsole::applyFocusRule() {
  std::lock_guard lock(mutex_);
  ++focusRule_;
}

void WindowlessConsole::setMainTitle(const std::string& title) {
  std::lock_guard lock(mutex_);
  title_ = title;
}

void WindowlessConsole::showToneRange(ToneRange range) {
  std::lock_guard lock(mutex_);
  range_ = range;
}

// The station passes on what neither logging link took, so this list shows, in order of arrival,
// what went unclaimed.
platform::LResult WindowlessConsole::onWindowMessage(const platform::WindowMessage& message) {
  std::lock_guard lock(mutex_);
  unhandled_.push_back(message);
  return 0;
}

int WindowlessConsole::focusToTransmitPane() const {
  std::lock_guard lock(mutex_);
  return focusToTransmit_;
}

int WindowlessConsole::focusRuleApplied() const {
  std::lock_guard lock(mutex_);
  return focusRule_;
}

std::string WindowlessConsole::mainTitle() const {
  std::lock_guard lock(mutex_);
  return title_;
}

ToneRange WindowlessConsole::toneRangeShown() const {
  std::lock_guard lock(mutex_);
  return range_;
}

std::vector<platform::WindowMessage> WindowlessConsole::unhandledMessages() const {
  std::lock_guard lock(mutex_);
  return unhandled_;
}

// A second start replaces the period, but both stay in the list: start(500) and then stop() leave
// "start 500", "stop" and a period of 0.
void ManualLinkTimer::start(int periodMs) {
  std::lock_guard lock(mutex_);
  period_ = periodMs;
  calls_.push_back("start " + std::to_string(periodMs));
}

void ManualLinkTimer::stop() {
  std::lock_guard lock(mutex_);
  period_ = 0;
  calls_.push_back("stop");
}

int ManualLinkTimer::period() const {
  std::lock_guard lock(mutex_);
  return period_;
}

std::vector<std::string> ManualLinkTimer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool RecordingShell::openDocument(const std::string& path) {
  std::function<void(const std::string&)> fn;
  bool refused = false;
  {
    std::lock_guard lock(mutex_);
    opened_.push_back(path);
    // The callback is copied here and run after the lock is released, because it may call opened()
    // or refuse(), which take the same mutex and would deadlock. The answer is fixed here too, so
    // refuse(true) inside the callback counts from the next request.
    fn = onOpen_;
    refused = refuse_;
  }
  if (fn) fn(path);
  return !refused;
}

// Programs share the list with documents; the arguments are not kept and the onOpen callback does
// not run.
bool RecordingShell::startProgram(const std::string& program, const std::vector<std::string>&) {
  std::lock_guard lock(mutex_);
  opened_.push_back(program);
  return !refuse_;
}

std::vector<std::string> RecordingShell::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// Holds for documents and programs until changed. Refused requests are still recorded.
void RecordingShell::refuse(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_ = refuse;
}

void RecordingShell::onOpen(std::function<void(const std::string&)> fn) {
  std::lock_guard lock(mutex_);
  onOpen_ = std::move(fn);
}

// The bus, files, code page and encoder belong to the caller and must outlive the station as well.
// Without a device the member audio is used.
StationServices MemoryStationPlatform::services(platform::WindowMessages& bus,
                                                platform::FileStore& files,
                                                const platform::NarrowCodePage& codePage,
                                                const platform::AnsiEncoder& encoder,
                                                platform::AudioCapture* device) {
  return StationServices{ui,    timer,     clock,   device != nullptr ? *device : audio,
                         ports, libraries, shell,   bus,
                         files, codePage,  encoder, linkTimer};
}

}  // namespace sparkwheel::memory

// The console's controls in memory, with the sizes and the contents the console gives them,
// and the console's side of the station with no window: focus requests and captions are
// counted, messages nobody takes are kept. The command-line programs, the benchmarks and the
// tests bind a station to these.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loglinks/link_timer.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/shell.h"
#include "platform/virtual/virtual_timer.h"
#include "platform/window_messages.h"
#include "station/station.h"

namespace sparkwheel::memory {

struct MemoryStationControls {
  MemoryStationControls();
  MemoryStationControls(const MemoryStationControls&) = delete;
  MemoryStationControls& operator=(const MemoryStationControls&) = delete;

  StationControls controls();

  platform::memory::MemoryRichTextPane receivePane, transmitPane;
  platform::memory::MemoryTextEdit hisCall, hisName, hisQth;
  platform::memory::MemoryComboBox reportSent, reportReceived, greeting, soundDevices;
  platform::memory::MemoryLabel hisCallCaption, receiveSpeedLabel, transmitSpeedLabel, portLabel,
      toneLabel, thresholdLabel;
  platform::memory::MemoryTrackBar receiveSpeedSlider, transmitSpeedSlider, inputVolume;
  platform::memory::MemoryCheckBox autoSpeed, toneAuto, thresholdAuto, nr1, nr2, qrm, txEdit;
  platform::memory::MemoryButton autoCq, save;
  platform::memory::MemoryDrawingSurface spectrumDisplay, levelDisplay;
  platform::memory::MemoryMessageBox messageBox;
};

// The console's side of a station that has no window.
class WindowlessConsole final : public StationConsole {
 public:
  void focusTransmitPane() override;
  void applyFocusRule() override;
  void setMainTitle(const std::string& title) override;
  void showToneRange(ToneRange range) override;
  platform::LResult onWindowMessage(const platform::WindowMessage& message) override;

  int focusToTransmitPane() const;
  int focusRuleApplied() const;
  std::string mainTitle() const;
  ToneRange toneRangeShown() const;
  std::vector<platform::WindowMessage> unhandledMessages() const;

 private:
  mutable std::mutex mutex_;
  int focusToTransmit_ = 0, focusRule_ = 0;
  std::string title_;
  ToneRange range_ = ToneRange::High;
  std::vector<platform::WindowMessage> unhandled_;
};

// The console's window timer id 1 (the Logger32 search) with no event loop: it only keeps the
// period it runs at and every call, for the program or test to drive by hand.
class ManualLinkTimer final : public LinkTimer {
 public:
  void start(int periodMs) override;
  void stop() override;
  int period() const;  // 0 when stopped
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  int period_ = 0;
  std::vector<std::string> calls_;
};

// A shell that starts nothing: it keeps the documents it was asked to open and can refuse.
class RecordingShell final : public platform::Shell {
 public:
  bool openDocument(const std::string& path) override;
  bool startProgram(const std::string& program, const std::vector<std::string>& args) override;
  std::vector<std::string> opened() const;
  void refuse(bool refuse);
  // Runs at each openDocument, before it answers.
  void onOpen(std::function<void(const std::string&)> fn);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  bool refuse_ = false;
  std::function<void(const std::string&)> onOpen_;
};

// The station's platform in memory and on virtual time: the keying timer runs when its owner
// moves the clock, the sound devices, serial ports and libraries are the memory ones. The
// message bus, the file store and the code pages are the owner's, since programs and tests
// differ there (no bus or a private one, real files, CP932 or plain ASCII).
struct MemoryStationPlatform {
  MemoryStationPlatform() = default;
  MemoryStationPlatform(const MemoryStationPlatform&) = delete;
  MemoryStationPlatform& operator=(const MemoryStationPlatform&) = delete;

  // `audio` replaces the memory sound devices (a recording played as a device, say).
  StationServices services(platform::WindowMessages& bus, platform::FileStore& files,
                           const platform::NarrowCodePage& codePage,
                           const platform::AnsiEncoder& encoder,
                           platform::AudioCapture* audio = nullptr);

  platform::virtualtime::VirtualTimer timer;
  platform::virtualtime::VirtualClock clock{timer};
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryAudioCapture audio;
  platform::memory::MemorySerialPorts ports{clock};
  platform::memory::MemoryLibraryLoader libraries;
  RecordingShell shell;
  ManualLinkTimer linkTimer;
};

}  // namespace sparkwheel::memory

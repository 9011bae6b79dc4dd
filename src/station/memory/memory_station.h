// The console's controls in memory, with the sizes and the contents the console gives them,
// and the console's side of the station with no window: focus requests and captions are
// counted, messages nobody takes are kept. The command-line programs, the benchmarks and the
// tests bind a station to these.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "loglinks/link_timer.h"
#include "platform/memory/memory_controls.h"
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

}  // namespace sparkwheel::memory

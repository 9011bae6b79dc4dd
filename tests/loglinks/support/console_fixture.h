// The console as the links see it: a window on a private bus owned by the test thread, memory
// controls, a fixed clock, the real CP932 conversions and a fake link timer.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "loglinks/hamlog_link.h"
#include "loglinks/link_timer.h"
#include "loglinks/logger32_link.h"
#include "loglinks/support/stand_in.h"
#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/window_bus.h"
#include "settings/memory_settings_store.h"

namespace sparkwheel::testing {

// The option string with the logging program (position 18) and the mode letter (20).
std::string optionString(char loggingProgram, char mode);

class FakeLinkTimer final : public LinkTimer {
 public:
  void start(int periodMs) override {
    std::lock_guard lock(mutex_);
    period_ = periodMs;
    calls_.push_back("start " + std::to_string(periodMs));
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    period_ = 0;
    calls_.push_back("stop");
  }
  int period() const {
    std::lock_guard lock(mutex_);
    return period_;
  }

 private:
  mutable std::mutex mutex_;
  int period_ = 0;
  std::vector<std::string> calls_;
};

struct ConsoleFixture final : ConsoleHooks {
  explicit ConsoleFixture(char loggingProgram = 'H', char mode = 'C');

  void focusTransmitPane() override { ++focusToTransmit; }
  void applyFocusRule() override { ++focusRule; }
  void restartSpeedSamples() override { ++speedRestarts; }

  // Dispatches the console window's waiting messages once (the UI loop's turn).
  void pump() { bus.dispatchPending(std::chrono::milliseconds(5)); }
  std::vector<std::string> boxTexts() const;

  BusDir dir;
  platform::posix::WindowBus bus{dir.path};
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane receivePane;
  platform::memory::MemoryMessageBox messageBox;
  ReceiveShared receive;
  ReceivePaneWriter paneWriter{receivePane, receive};
  MemorySettingsStore settings;
  platform::memory::FixedClock clock;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  platform::memory::MemoryTextEdit hisCall, hisName, hisQth;
  platform::memory::MemoryComboBox reportSent, reportReceived;
  platform::memory::MemoryButton save;
  LoggedQso logged;
  int focusToTransmit = 0, focusRule = 0, speedRestarts = 0;
  FakeLinkTimer timer;
  platform::WindowHandle console = 0;
  std::unique_ptr<Logger32Link> logger32;
  std::unique_ptr<HamLogLink> hamlog;
  std::vector<platform::WindowMessage> unhandled;  // what reached default processing
};

}  // namespace sparkwheel::testing

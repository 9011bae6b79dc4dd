// The console as the links see it: a station on memory controls whose window sits on a private
// bus owned by the test thread, a fixed clock, the real CP932 conversions and a link timer the
// test drives by hand. The links, the pane writer and the settings document are the station's
// own, wired as the console's are.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loglinks/hamlog_link.h"
#include "loglinks/logger32_link.h"
#include "loglinks/support/stand_in.h"
#include "platform/memory/fixed_clock.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/window_bus.h"
#include "platform/virtual/virtual_timer.h"
#include "station/memory/memory_station.h"
#include "station/station.h"
#include "station/support/station_rig.h"

namespace sparkwheel::testing {

// The option string with the logging program (position 18) and the mode letter (20).
std::string optionString(char loggingProgram, char mode);

struct ConsoleFixture {
  explicit ConsoleFixture(char loggingProgram = 'H', char mode = 'C');
  ~ConsoleFixture() { station.reset(); }
  ConsoleFixture(const ConsoleFixture&) = delete;
  ConsoleFixture& operator=(const ConsoleFixture&) = delete;

  // Dispatches the console window's waiting messages once (the UI loop's turn).
  void pump() { bus.dispatchPending(std::chrono::milliseconds(5)); }
  std::vector<std::string> boxTexts() const;
  // The focus requests the links made of the console.
  int focusToTransmit() const { return windowless.focusToTransmitPane(); }
  int focusRule() const { return windowless.focusRuleApplied(); }
  // The links asked the decoder to take its speed samples afresh (nothing decodes here, so
  // the request stays pending).
  bool speedSamplesRestarted() { return station->decoder().speedSamplesRestartPending(); }
  // What reached default processing.
  std::vector<platform::WindowMessage> unhandled() const { return windowless.unhandledMessages(); }

  BusDir dir;
  platform::posix::WindowBus bus{dir.path};
  platform::memory::MemoryUiDispatcher ui;
  platform::virtualtime::VirtualTimer keyingTimer;
  platform::memory::FixedClock clock;
  platform::memory::MemoryAudioCapture audio;
  platform::memory::MemorySerialPorts ports{clock};
  platform::memory::MemoryLibraryLoader libraries;
  memory::RecordingShell shell;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  memory::ManualLinkTimer timer;
  memory::MemoryStationControls c;
  memory::WindowlessConsole windowless;
  std::unique_ptr<Station> station{makeStation()};

  // The parts the link tests work with, by the names the console gives them.
  platform::memory::MemoryRichTextPane& receivePane = c.receivePane;
  platform::memory::MemoryMessageBox& messageBox = c.messageBox;
  platform::memory::MemoryTextEdit &hisCall = c.hisCall, &hisName = c.hisName, &hisQth = c.hisQth;
  platform::memory::MemoryComboBox &reportSent = c.reportSent, &reportReceived = c.reportReceived;
  platform::memory::MemoryButton& save = c.save;
  ReceiveShared& receive = station->receiveShared();
  platform::WindowHandle console = station->window();
  HamLogLink* hamlog = &station->hamLog();
  Logger32Link* logger32 = &station->logger32();

 private:
  std::unique_ptr<Station> makeStation();
};

}  // namespace sparkwheel::testing

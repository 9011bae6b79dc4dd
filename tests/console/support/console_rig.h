// A whole console on memory controls and virtual time: the station under it keys a recording
// serial port, captures from a memory device, and its form, profile, clipboard and shell keep
// what the console asked of them. Settings files are real files in a private folder, opened
// the way the framework opens them (load, then the initial update).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "console/sparkwheel_view.h"
#include "console/support/memory_console_form.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_clipboard.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_profile.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/memory/no_window_messages.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "platform/shell.h"
#include "platform/virtual/virtual_timer.h"
#include "station/memory/memory_station.h"

namespace sparkwheel::testing {

// A private folder, removed with everything in it at the end.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

std::string readFile(const std::string& path);

using Slots = std::vector<std::pair<int, std::string>>;

// The console on the station's memory platform (timer, clock, dispatcher, devices, ports,
// libraries, shell and link timer are the platform's).
struct ConsoleRig : memory::MemoryStationPlatform {
  explicit ConsoleRig(LogicalDpi dpi = {});
  ~ConsoleRig();

  // A settings file holding these slots, written into the rig's folder; its full path.
  std::string writeSettings(const std::string& name, const Slots& slots);
  // Program start: the console's first initial update, over an empty document or over the
  // file named on the command line.
  void start(const std::string& commandLineFile = {});
  // File > Open: the file is loaded into the document, then the initial update runs.
  void open(const std::string& path);
  // File > New.
  void fileNew();
  // The message boxes shown so far.
  std::vector<std::string> messages() const;

  platform::memory::NoWindowMessages bus;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  platform::memory::MemoryClipboard clipboard;
  platform::memory::MemoryProfile profile;
  memory::MemoryStationControls c;
  std::array<platform::memory::MemoryLabel, kMacroCount> macroLabels;
  platform::memory::MemoryLabel hisQthCaption{"HisQTH (F3)"};
  platform::memory::MemoryTextEdit transferField;  // 1044
  MemoryConsoleForm form;
  TempFolder folder;
  std::unique_ptr<CSparkwheelView> view;
};

}  // namespace sparkwheel::testing

// A whole station on memory controls and virtual time: the keying timer runs when the test
// moves the clock, the key port is a recording serial port, capture is a memory device, and
// the console's window sits on a private message bus where the logging stand-ins can join.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "loglinks/support/stand_in.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/window_bus.h"
#include "platform/shell.h"
#include "platform/virtual/virtual_timer.h"
#include "station/memory/memory_station.h"
#include "station/station.h"

namespace sparkwheel::testing {

// A station on the memory platform (timer, clock, dispatcher, devices, ports, libraries, shell
// and link timer are the platform's) with a private message bus.
struct StationRig : memory::MemoryStationPlatform {
  StationRig() {
    audio.setDevices({{"Line In", std::nullopt}, {"USB Audio CODEC", std::nullopt}});
    station =
        std::make_unique<Station>(c.controls(), services(bus, files, codePage, encoder), console);
  }
  ~StationRig() { station.reset(); }

  // The document as a settings file at path would fill it, then applied.
  Station::ApplyResult apply(const std::vector<std::pair<int, std::string>>& slots,
                             const std::string& path = "/home/op/station.spwl") {
    CSparkwheelDoc& doc = station->document();
    for (const auto& [n, text] : slots) doc.StoreSetting(n, text);
    doc.setPathName(path);
    doc.setModified(false);
    const auto result = station->applySettingsFile();
    doc.setSettingsApplied(true);
    return result;
  }

  void type(std::string_view text) {
    c.transmitPane.setCaret(-1);
    c.transmitPane.insert(text);
  }
  // Runs the keying timer until the pane is sent and PTT is down (bounded in virtual time).
  bool sendAll(long long limitMs = 60000) {
    const bool done = timer.runUntil(
        [this] {
          return station->keyingEngine().idle() &&
                 station->keyingState().sendPosition.load() >= c.transmitPane.length();
        },
        limitMs);
    timer.advance(200);
    return done;
  }

  BusDir busDir;
  platform::posix::WindowBus bus{busDir.path};
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  memory::MemoryStationControls c;
  memory::WindowlessConsole console;
  std::unique_ptr<Station> station;
};

}  // namespace sparkwheel::testing

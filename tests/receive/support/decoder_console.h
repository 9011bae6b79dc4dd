// The decoder as the station wires it, for tests that feed it levels tick by tick: its received
// text, the receive pane through the station's one writer, the his-call field and its caption,
// the receive speed label, slider and "Auto" box, with the speed controls where the console
// starts them. The names are the console's controls of the station on memory controls.
#pragma once

#include "platform/memory/memory_controls.h"
#include "receive/decoder.h"
#include "receive/received_text.h"
#include "station/support/station_rig.h"

namespace sparkwheel::test_support {

struct DecoderConsole {
  DecoderConsole() { rig.station->prepare(); }

  testing::StationRig rig;
  const MorseTables& tables = rig.station->tables();
  ReceiveShared& shared = rig.station->receiveShared();
  platform::memory::MemoryRichTextPane& pane = rig.c.receivePane;
  platform::memory::MemoryTextEdit& hisCall = rig.c.hisCall;
  platform::memory::MemoryLabel& caption = rig.c.hisCallCaption;
  platform::memory::MemoryLabel& speedLabel = rig.c.receiveSpeedLabel;
  platform::memory::MemoryTrackBar& slider = rig.c.receiveSpeedSlider;
  platform::memory::MemoryCheckBox& autoBox = rig.c.autoSpeed;
  ReceivedText& rx = rig.station->receivedText();
  Decoder& decoder = rig.station->decoder();
};

}  // namespace sparkwheel::test_support

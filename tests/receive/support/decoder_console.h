// The part of the console the decoder writes to, in memory: the receive pane, the his-call
// field and its caption, the receive speed label, slider and "Auto" box, with the speed
// controls where the console starts them.
#pragma once

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/decoder.h"
#include "receive/received_text.h"
#include "receive/speed_scale.h"

namespace sparkwheel::test_support {

struct DecoderConsole {
  DecoderConsole() {
    slider.setRange(0, SpeedScale::kSteps - 1);
    slider.setPosition(SpeedScale::kDefaultStep);
    autoBox.setChecked(true);
    speedLabel.setText("100/Min");
    rx.clearReceivePane();
  }

  MorseTables tables;
  ReceiveShared shared;
  platform::memory::MemoryUiDispatcher ui;
  platform::memory::MemoryRichTextPane pane;
  platform::memory::MemoryTextEdit hisCall;
  platform::memory::MemoryLabel caption;
  platform::memory::MemoryLabel speedLabel;
  platform::memory::MemoryTrackBar slider;
  platform::memory::MemoryCheckBox autoBox;
  ReceivePaneWriter writer{pane, shared};
  ReceivedText rx{shared, ui, writer, hisCall, caption};
  Decoder decoder{tables, rx, ui, speedLabel, slider, autoBox};
};

}  // namespace sparkwheel::test_support

// The receive chain as one piece: signal conditioning, tone and level analysis, the decoder
// and the received-text writer, wired to the controls they show in. The console binds its
// widgets; the command-line decoder, the sample tools and the benchmarks bind memory
// controls of the console's sizes, so the automatic threshold sweeps as it does on screen.
#pragma once

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "receive/decoder.h"
#include "receive/morse_table.h"
#include "receive/receive_pane_writer.h"
#include "receive/receive_shared.h"
#include "receive/received_text.h"
#include "receive/signal_chain.h"
#include "receive/speed_acquisition.h"
#include "settings/settings_store.h"

namespace sparkwheel {

struct CaptureChainControls {
  platform::UiDispatcher& dispatcher;
  ReceivePaneWriter& paneWriter;  // the receive pane's one writer
  platform::TextEdit& hisCall;
  platform::Label& hisCallCaption;
  platform::Label& receiveSpeedLabel;
  platform::TrackBar& receiveSpeedSlider;
  platform::CheckBox& autoSpeed;
  SignalChainControls signal;  // displays, labels, filter boxes, input volume
};

class CaptureChain {
 public:
  // settings may be null: nothing the operator changes is stored then.
  CaptureChain(const MorseTables& tables, ReceiveShared& shared,
               const CaptureChainControls& controls, SettingsStore* settings)
      : text_(shared, controls.dispatcher, controls.paneWriter, controls.hisCall,
              controls.hisCallCaption),
        decoder_(tables, text_, controls.dispatcher, controls.receiveSpeedLabel,
                 controls.receiveSpeedSlider, controls.autoSpeed),
        acquisition_(decoder_),
        signal_(controls.signal, settings, acquisition_) {
    acquisition_.watchTone(&signal_.toneLevel());
    signal_.watchHeldTicks(&acquisition_);
  }

  // The receive aids (automatic input level, tone follow, threshold hysteresis, acquisition
  // of a new signal's speed) on or off together; off is the reference chain. Any thread.
  void setReceiveAids(bool on) {
    signal_.setReceiveAids(on);
    acquisition_.setOn(on);
    decoder_.setGapCheckedEstimates(on);
  }
  bool receiveAids() const { return signal_.receiveAids(); }

  // Where the capture loop hands its blocks.
  BlockSink& blockSink() { return signal_; }
  SignalChain& signal() { return signal_; }
  ToneLevel& toneLevel() { return signal_.toneLevel(); }
  Decoder& decoder() { return decoder_; }
  SpeedAcquisition& acquisition() { return acquisition_; }
  ReceivedText& text() { return text_; }

 private:
  ReceivedText text_;
  Decoder decoder_;
  SpeedAcquisition acquisition_;
  SignalChain signal_;
};

}  // namespace sparkwheel

// The receive chain of the console on memory controls of the console's sizes, for the
// command-line decoder, the sample and accuracy tools: one session decodes one recording
// from a fresh start, as a freshly started console would.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/memory/memory_controls.h"
#include "platform/memory/memory_dispatcher.h"
#include "receive/block_sink.h"
#include "receive/capture_chain.h"
#include "receive/morse_table.h"
#include "receive/receive_pane_writer.h"
#include "receive/receive_shared.h"
#include "settings/settings_store.h"

namespace sparkwheel::cli {

// How the chain is set. The console's defaults, except that tone and threshold follow the
// signal: a recording of unknown tone and level decodes without a hand on the controls.
struct DecodeOptions {
  SoundChannel channel = SoundChannel::Right;
  std::optional<int> toneBin;    // none: automatic
  std::optional<int> threshold;  // dB; none: automatic
  NoiseMode noise = NoiseMode::Nr2;
  bool qrm = false;
  int gainPosition = 6;          // 1..11
  std::optional<int> speedStep;  // 0..31; none: automatic
  bool aids = false;             // the receive aids (automatic level, acquisition) on
};

// Takes the receive settings of a settings document (slots 40 to 44, 49's receive aids, 50
// and 51) into the options, the way a console applies them.
void applyReceiveSettings(const SettingsStore& settings, DecodeOptions& options);

// Text as the operator reads it off the pane: leading spaces dropped and a run of spaces
// (several word spaces, "? " followed by a word space) shown as one.
// Written by the thread that decodes, read by any.
class TextStream {
 public:
  explicit TextStream(std::function<void(std::string_view)> out) : out_(std::move(out)) {}
  // Hands the new piece to `out` after it is recorded, outside the lock.
  void add(std::string_view inserted);
  std::string text() const;

 private:
  std::function<void(std::string_view)> out_;
  mutable std::mutex mutex_;
  std::string text_;
  bool pendingSpace_ = false;
};

class DecodeSession {
 public:
  // onText receives each piece of decoded text as it is written into the receive pane.
  DecodeSession(const MorseTables& tables, const DecodeOptions& options,
                std::function<void(std::string_view)> onText = {});

  BlockSink& blockSink() { return chain_->blockSink(); }
  CaptureChain& chain() { return *chain_; }
  ReceiveShared& shared() { return shared_; }
  SoundChannel channel() const { return options_.channel; }
  // Everything decoded so far, as TextStream shows it.
  std::string text() const { return stream_.text(); }
  // Raw contents of the receive pane.
  std::string paneText() const { return pane_.text(); }

 private:
  DecodeOptions options_;
  ReceiveShared shared_;
  platform::memory::MemoryUiDispatcher dispatcher_;
  platform::memory::MemoryRichTextPane pane_;
  ReceivePaneWriter paneWriter_{pane_, shared_};
  platform::memory::MemoryTextEdit hisCall_;
  platform::memory::MemoryLabel hisCallCaption_, speedLabel_, toneLabel_, thresholdLabel_;
  platform::memory::MemoryTrackBar speedSlider_, inputVolume_;
  platform::memory::MemoryCheckBox autoSpeed_, toneAuto_, thresholdAuto_, nr1_, nr2_, qrm_;
  platform::memory::MemoryDrawingSurface spectrum_, level_;
  TextStream stream_;
  std::unique_ptr<CaptureChain> chain_;
};

// A tone name of the frequency table ("603") as its bin, or none.
std::optional<int> toneBinForName(std::string_view name);

}  // namespace sparkwheel::cli

// The console's receive chain for the command-line decoder, the sample and accuracy tools: a
// whole station on memory controls of the console's sizes, with no window, no key port and a
// keying timer that never runs. One session decodes one recording from a fresh start, as a
// freshly started console would.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/null_services.h"
#include "platform/ansi_encoder.h"
#include "platform/code_page.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/memory/memory_dispatcher.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/memory/no_window_messages.h"
#include "platform/posix/posix_file_store.h"
#include "platform/virtual/virtual_timer.h"
#include "receive/block_sink.h"
#include "receive/capture_chain.h"
#include "settings/settings_document.h"
#include "station/memory/memory_station.h"
#include "station/station.h"

namespace sparkwheel::cli {

// A control that follows the signal or is set by hand.
struct AutoOr {
  static AutoOr automatic() { return {}; }
  static AutoOr byHand(int value) { return {value}; }
  std::optional<int> value;  // none: automatic
};

// How the chain is set: a freshly started console's defaults, except that tone and threshold
// follow the signal (a recording of unknown tone and level decodes without a hand on the
// controls); then the receive settings of the settings file, applied as the console applies
// them; then each option that is set, as the operator would set it. An option left unset keeps
// what the file or the defaults say.
struct DecodeOptions {
  std::vector<std::string> settingsFiles;  // applied in order
  std::optional<SoundChannel> channel;     // none: the file's, else right
  std::optional<AutoOr> toneBin;
  std::optional<AutoOr> threshold;  // dB
  std::optional<NoiseMode> noise;
  std::optional<bool> qrm;
  std::optional<int> gainPosition;  // 1..11
  std::optional<int> speedStep;     // 0..31; none: automatic
  std::optional<bool> aids;         // the receive aids (a new console's options have them on)
};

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
  // onText receives each piece of decoded text as it is written into the receive pane. The
  // station captures from `device` when one is given (a recording played as a live device),
  // else from a memory device nobody plays: blocks then go straight to blockSink().
  explicit DecodeSession(const DecodeOptions& options,
                         std::function<void(std::string_view)> onText = {},
                         platform::AudioCapture* device = nullptr);
  ~DecodeSession();
  DecodeSession(const DecodeSession&) = delete;
  DecodeSession& operator=(const DecodeSession&) = delete;

  // The load of the first settings file that could not be read (the files after it were not
  // applied either); none when every file was applied.
  const std::optional<LoadResult>& settingsFailure() const { return settingsFailure_; }

  Station& station() { return *station_; }
  // The console's controls the station shows in (the sound-device list, the message box...).
  memory::MemoryStationControls& controls() { return controls_; }
  BlockSink& blockSink() { return station_->captureChain().blockSink(); }
  CaptureChain& chain() { return station_->captureChain(); }
  SoundCapture& soundCapture() { return station_->soundCapture(); }
  ReceiveShared& shared() { return station_->receiveShared(); }
  SoundChannel channel() const { return channel_; }
  // Whether the channel was asked for (an option or the settings file), not just the default.
  bool channelChosen() const { return channelChosen_; }
  // Everything decoded so far, as TextStream shows it.
  std::string text() const { return stream_.text(); }
  // Raw contents of the receive pane (from its "RX> " prompt).
  std::string paneText() const { return controls_.receivePane.text(); }

 private:
  void applyOptions(const DecodeOptions& options);

  // Its keying timer never runs: nothing is keyed.
  memory::MemoryStationPlatform platform_;
  platform::memory::NoWindowMessages bus_;
  platform::posix::PosixFileStore files_;
  platform::AsciiCodePage codePage_;
  platform::AsciiAnsiEncoder encoder_;
  memory::MemoryStationControls controls_;
  memory::WindowlessConsole console_;
  TextStream stream_;
  std::unique_ptr<Station> station_;
  std::optional<LoadResult> settingsFailure_;
  SoundChannel channel_ = SoundChannel::Right;
  bool channelChosen_ = false;
};

// A settings file the decoder takes settings from: one that loaded, or an empty one (which
// changes nothing).
bool settingsReadable(const LoadResult& load);

// A tone name of the frequency table ("603") as its bin, or none.
std::optional<int> toneBinForName(std::string_view name);

// The bin nearest to a frequency in Hz, or none when the frequency lies outside the table by
// more than half a bin's width.
std::optional<int> toneBinForHz(double hz);
// The frequency a tone bin stands for, in Hz (bin * 11025 / 512).
double toneBinHz(int bin);

// The speed step of a speed in words per minute: a word of the speed scale is five
// characters, so 20 WPM is 100/Min. None for a speed between steps or off the scale.
std::optional<int> stepForWpm(int wpm);

}  // namespace sparkwheel::cli

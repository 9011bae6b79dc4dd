/*
 * A session sets its station up in layers: automatic tone and threshold, then each settings file
 * in order, then the options, so a later layer overrides an earlier one. Decoded text arrives
 * through the receive pane's insert observer, goes into the TextStream, which tidies its spaces,
 * and from there to the caller's callback. The free functions translate tone names, frequencies
 * and speeds into the bins and steps the options take.
 */
#include "common/decode_session.h"

#include <algorithm>
#include <cmath>

#include "receive/frequency_table.h"
#include "receive/signal_chain.h"
#include "receive/speed_scale.h"
#include "receive/tone_level.h"

namespace sparkwheel::cli {

std::optional<int> toneBinForName(std::string_view name) {
  const int bin = binForFrequencyName(name);
  if (bin < 0) return std::nullopt;
  return bin;
}

double toneBinHz(int bin) {
  return bin * static_cast<double>(kSampleRate) / kBlockSpectrumSize;
}

std::optional<int> toneBinForHz(double hz) {
  // NaN would pass both range comparisons below, since each is false for it.
  if (!std::isfinite(hz)) return std::nullopt;
  const double bins = hz * kBlockSpectrumSize / kSampleRate;
  if (bins < kMinToneBin - 0.5 || bins > kMaxToneBin + 0.5) return std::nullopt;
  // 603 Hz gives 28.003 and so bin 28. The clamp is for the upper edge, where kMaxToneBin + 0.5 is
  // still accepted but rounds up to the next bin.
  return std::clamp(static_cast<int>(std::lround(bins)), kMinToneBin, kMaxToneBin);
}

std::optional<int> stepForWpm(int wpm) {
  return SpeedScale::stepOfWpm(wpm);
}

bool settingsReadable(const LoadResult& load) {
  return load.status == LoadStatus::Loaded || load.status == LoadStatus::EmptyFile;
}

void TextStream::add(std::string_view inserted) {
  std::string piece;
  {
    std::lock_guard lock(mutex_);
    for (char c : inserted) {
      if (c == ' ' || c == '\r' || c == '\n') {
        // A space is held back until a character follows it: "A", then "  ", then "B" yields the
        // pieces "A" and " B". Trailing spaces are therefore not reported.
        if (!text_.empty() || !piece.empty()) pendingSpace_ = true;
        continue;
      }
      if (pendingSpace_) piece += ' ';
      pendingSpace_ = false;
      piece += c;
    }
    text_ += piece;
  }
  // Outside the lock, the callback may call text() without deadlocking on the mutex.
  if (!piece.empty() && out_) out_(piece);
}

std::string TextStream::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

DecodeSession::DecodeSession(const DecodeOptions& options,
                             std::function<void(std::string_view)> onText,
                             platform::AudioCapture* device)
    : stream_(std::move(onText)) {
  station_ = std::make_unique<Station>(
      controls_.controls(), platform_.services(bus_, files_, codePage_, encoder_, device),
      console_);
  station_->prepare();
  // From the prompt on, what the pane shows is decoded text.
  controls_.receivePane.setInsertObserver([this](const std::string& text) { stream_.add(text); });

  // The program's defaults where they differ from the console's: tone and threshold automatic.
  ToneLevel& tone = station_->toneLevel();
  controls_.toneAuto.setChecked(true);
  tone.toneAutoClicked(true);
  controls_.thresholdAuto.setChecked(true);
  tone.thresholdAutoClicked(true);

  for (const std::string& file : options.settingsFiles) {
    const LoadResult load = station_->document().load(file);
    if (!settingsReadable(load)) {
      settingsFailure_ = load;
      // The remaining files are skipped, but the options are still applied below.
      break;
    }
    if (const auto channel = station_->applyReceiveSettings()) {
      channel_ = *channel;
      channelChosen_ = true;
    }
  }
  applyOptions(options);
}

DecodeSession::~DecodeSession() {
  // The station goes first, while the controls, the services and the stream its text flows into
  // still exist.
  station_.reset();
}

void DecodeSession::applyOptions(const DecodeOptions& options) {
  SignalChain& signal = station_->signalChain();
  ToneLevel& tone = station_->toneLevel();
  if (options.channel) {
    channel_ = *options.channel;
    channelChosen_ = true;
  }
  if (options.noise) {
    switch (*options.noise) {
      case NoiseMode::Nr1:
        signal.nr1Clicked(true);
        break;
      case NoiseMode::Nr2:
        signal.nr2Clicked(true);
        break;
      default:
        signal.nr2Clicked(false);
        break;
    }
  }
  if (options.qrm) signal.qrmClicked(*options.qrm);
  if (options.gainPosition) {
    controls_.inputVolume.setPosition(*options.gainPosition);
    signal.inputVolumeMoved(*options.gainPosition);
  }
  // Last of the level settings: with the aids on the input level is theirs whatever the gain.
  station_->captureChain().setReceiveAids(options.aids.value_or(signal.receiveAids()));
  if (options.toneBin) {
    // An unset option changes nothing; one that is set but holds no value asks for automatic.
    if (const auto bin = options.toneBin->value) {
      tone.setToneBin(*bin, rangeShowing(*bin));
    } else {
      controls_.toneAuto.setChecked(true);
      tone.toneAutoClicked(true);
    }
  }
  if (options.threshold) {
    if (const auto db = options.threshold->value) {
      tone.setThreshold(*db);
    } else {
      controls_.thresholdAuto.setChecked(true);
      tone.thresholdAutoClicked(true);
    }
  }
  if (options.speedStep) station_->decoder().setManualSpeed(*options.speedStep);
}

}  // namespace sparkwheel::cli

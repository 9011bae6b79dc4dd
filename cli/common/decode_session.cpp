#include "common/decode_session.h"

#include <charconv>

#include "receive/frequency_table.h"
#include "receive/receive_aids.h"
#include "receive/tone_level.h"
#include "settings/settings_slots.h"

namespace sparkwheel::cli {

namespace {
std::optional<int> parseInt(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<int> toneBinForName(std::string_view name) {
  const int bin = binForFrequencyName(name);
  if (bin < 0) return std::nullopt;
  return bin;
}

void applyReceiveSettings(const SettingsStore& settings, DecodeOptions& options) {
  if (const auto noise = settings.slotText(slot::NoiseFilter); !noise.empty()) {
    options.noise = noise == "NoiseON1"   ? NoiseMode::Nr1
                    : noise == "NoiseON2" ? NoiseMode::Nr2
                                          : NoiseMode::Off;
  }
  if (const auto qrm = settings.slotText(slot::QrmFilter); !qrm.empty())
    options.qrm = qrm == "QRMON";
  if (const auto tone = settings.slotText(slot::ToneFrequency); !tone.empty()) {
    if (tone == "ToneAUTO") {
      options.toneBin.reset();
    } else {
      options.toneBin = toneBinForName(tone).value_or(kDefaultToneBin);
    }
  }
  // An empty threshold-auto slot means off, as the console applies it.
  const bool thresholdAuto = settings.slotText(slot::ThresholdAuto) == "ThreON";
  int threshold = options.threshold.value_or(kDefaultThresholdDb);
  if (const auto value = parseInt(settings.slotText(slot::Threshold))) threshold = *value;
  options.threshold = thresholdAuto ? std::nullopt : std::optional<int>(threshold);
  if (const auto gain = parseInt(settings.slotText(slot::InputVolume))) {
    if (*gain >= kMinInputVolume && *gain <= kMaxInputVolume) options.gainPosition = *gain;
  }
  if (const auto flags = settings.slotText(slot::OptionFlags); !flags.empty())
    options.aids = receiveAidsInOptions(flags);
  if (const auto channel = settings.slotText(slot::SoundChannel); !channel.empty()) {
    options.channel = channel == "RightTone" ? SoundChannel::Right : SoundChannel::Left;
  }
}

void TextStream::add(std::string_view inserted) {
  std::string piece;
  {
    std::lock_guard lock(mutex_);
    for (char c : inserted) {
      if (c == ' ' || c == '\r' || c == '\n') {
        if (!text_.empty() || !piece.empty()) pendingSpace_ = true;
        continue;
      }
      if (pendingSpace_) piece += ' ';
      pendingSpace_ = false;
      piece += c;
    }
    text_ += piece;
  }
  if (!piece.empty() && out_) out_(piece);
}

std::string TextStream::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

DecodeSession::DecodeSession(const MorseTables& tables, const DecodeOptions& options,
                             std::function<void(std::string_view)> onText)
    : options_(options),
      spectrum_(kSpectrumDisplayWidth, kSpectrumDisplayHeight),
      level_(kLevelDisplayWidth, kLevelDisplayHeight),
      stream_(std::move(onText)) {
  speedSlider_.setRange(0, 31);
  speedSlider_.setPosition(15);
  inputVolume_.setRange(kMinInputVolume, kMaxInputVolume);
  inputVolume_.setPosition(kDefaultInputVolume);
  autoSpeed_.setChecked(true);
  nr2_.setChecked(true);
  pane_.setInsertObserver([this](const std::string& text) { stream_.add(text); });

  SignalChainControls signal;
  signal.tone.dispatcher = &dispatcher_;
  signal.tone.spectrumDisplay = &spectrum_;
  signal.tone.levelDisplay = &level_;
  signal.tone.toneLabel = &toneLabel_;
  signal.tone.thresholdLabel = &thresholdLabel_;
  signal.tone.toneAuto = &toneAuto_;
  signal.tone.thresholdAuto = &thresholdAuto_;
  signal.nr1 = &nr1_;
  signal.nr2 = &nr2_;
  signal.qrm = &qrm_;
  signal.inputVolume = &inputVolume_;
  const CaptureChainControls controls{dispatcher_, paneWriter_,  hisCall_,   hisCallCaption_,
                                      speedLabel_, speedSlider_, autoSpeed_, signal};
  chain_ = std::make_unique<CaptureChain>(tables, shared_, controls, nullptr);

  auto& signalChain = chain_->signal();
  auto& tone = chain_->toneLevel();
  signalChain.applyNoiseFilterSetting(options.noise == NoiseMode::Nr1   ? "NoiseON1"
                                      : options.noise == NoiseMode::Nr2 ? "NoiseON2"
                                                                        : "NoiseOFF");
  signalChain.applyQrmFilterSetting(options.qrm ? "QRMON" : "QRMOFF");
  signalChain.applyInputVolumeSetting(std::to_string(options.gainPosition));
  chain_->setReceiveAids(options.aids);
  if (options.toneBin) {
    tone.applyToneFrequencySetting(frequencyName(*options.toneBin));
  } else {
    tone.applyToneFrequencySetting("ToneAUTO");
  }
  if (options.threshold) {
    tone.applyThresholdAutoSetting("ThreOFF");
    tone.applyThresholdSetting(std::to_string(*options.threshold));
  } else {
    tone.applyThresholdAutoSetting("ThreON");
  }
  if (options.speedStep) chain_->decoder().setManualSpeed(*options.speedStep);
}

}  // namespace sparkwheel::cli

/*
 * Turns each stereo block into one spectrum for the tone search and a row of overlapping tick
 * spectra for the level. Samples are conditioned once, behind the tail kept from the previous
 * block, and both analyses read that one buffer. With the receive aids on, processBlock hands the
 * whole block to their own path instead. The operator's actions and the settings reach the capture
 * thread through atomics; an action also stores its slot, while applying a setting does not.
 */
#include "receive/signal_chain.h"

#include "platform/text_numbers.h"
#include "settings/settings_slots.h"

#include <algorithm>
#include <cmath>

#include "receive/signal_autocorrelation.h"

namespace sparkwheel {

namespace {

constexpr std::array<double, kMaxInputVolume> kInputGains{0.025, 0.05, 0.1,  0.3,  0.7,  1.0,
                                                          7.0,   15.0, 30.0, 60.0, 100.0};

bool parsePosition(std::string_view text, int& value) {
  const auto v = platform::parseDecimal(text);
  if (!v || *v < kMinInputVolume || *v > kMaxInputVolume) return false;
  value = *v;
  return true;
}

}  // namespace

double inputGainForPosition(int position) {
  // The range check guards the table index: position 1 reads entry 0, and position 6 reads entry
  // 5, the gain 1.0.
  if (position < kMinInputVolume || position > kMaxInputVolume) return 1.0;
  return kInputGains[static_cast<std::size_t>(position - 1)];
}

int nearestInputVolumePosition(double gainDb, int shown) {
  constexpr double kStayDb = 1.0;
  const auto distance = [gainDb](int position) {
    return std::abs(20.0 * std::log10(inputGainForPosition(position)) - gainDb);
  };
  int nearest = kMinInputVolume;
  for (int p = kMinInputVolume + 1; p <= kMaxInputVolume; ++p) {
    if (distance(p) < distance(nearest)) nearest = p;
  }
  // For -1.7 dB, position 5 (about -3.1 dB) is 1.4 dB away and position 6 (0 dB) is 1.7 dB away. A
  // shown 6 stays, being within 1.4 + 1.0; at -2.5 dB it gives way to 5. With shown at 0 the
  // nearest position is returned.
  if (shown >= kMinInputVolume && shown <= kMaxInputVolume &&
      distance(shown) <= distance(nearest) + kStayDb) {
    return shown;
  }
  return nearest;
}

SignalChain::SignalChain(const SignalChainControls& controls, SettingsStore* settings,
                         TickSink& sink)
    : controls_(controls), settings_(settings), tone_(controls.tone, settings, sink) {}

void SignalChain::store(int slot, std::string_view text) {
  if (settings_) settings_->StoreSetting(slot, text);
}

void SignalChain::reset() {
  median_.reset();
  comb_.reset();
  noise_.reset();
  conditioned_.fill(0.0);
  tone_.resetAnalysis();
  resetAids();
}

void SignalChain::setReceiveAids(bool on) {
  // Read before the stores below, which change both flags that autoInputLevel looks at.
  const bool wasAuto = autoInputLevel();
  aids_.store(on, std::memory_order_relaxed);
  autoLevel_.store(on, std::memory_order_relaxed);
  // If the operator had already taken the level by hand, the slider is left alone.
  if (on || !wasAuto || !controls_.inputVolume || !controls_.tone.dispatcher) return;
  // The reference path goes on with the operator's gain: the slider shows it again.
  const int position = nearestInputVolumePosition(20.0 * std::log10(analysisGain()));
  controls_.tone.dispatcher->invokeSync([this, position] {
    // Asked again inside the request, because the aids may have been switched on once more before
    // it runs.
    if (!autoInputLevel()) controls_.inputVolume->setPosition(position);
  });
}

void SignalChain::processBlock(const std::int16_t* frames, SoundChannel channel) {
  if (frames == nullptr || channel == SoundChannel::None) return;
  if (takeAidsChange()) {
    processBlockWithAids(frames, channel);
    return;
  }
  // The exchange takes the request and resets it in one step, so one arriving later is kept for
  // the next block. The fill has to come before the new samples are written behind the tail.
  if (clearRequested_.exchange(false, std::memory_order_relaxed)) conditioned_.fill(0.0);
  const int side = channel == SoundChannel::Left ? 0 : 1;
  // Frames are interleaved, left sample first, so frame i holds the chosen side at 2 * i + side.
  for (int i = 0; i < kBlockFrames; ++i) raw_[static_cast<std::size_t>(i)] = frames[2 * i + side];

  // Conditioned samples go straight after the previous block's tail.
  double* y = conditioned_.data() + kTail;
  median_.process(raw_.data(), y, kBlockFrames);
  if (qrm_.load(std::memory_order_relaxed)) {
    // The comb works in place, so the tail saved for the next block is combed as well. The clamp
    // keeps the bin within the comb's limits.
    comb_.process(y, kBlockFrames, std::clamp(tone_.toneBin(), kMinToneBin, kMaxToneBin));
  }

  const double gain = analysisGain();

  // Only the first 600 new samples enter the block spectrum; even the longest lag, 511, still sums
  // 89 products.
  autocorrelate(y, kBlockCorrelationLength, kBlockSpectrumSize, kBlockCorrelationScale,
                blockWork_.data());
  // Lag 0 is the block's mean power, which would add the same constant to each bin of the
  // transform.
  blockWork_[0] = 0.0;
  blockFft_.magnitudes(blockWork_.data(), gain, blockWork_.data());
  tone_.toneSearch(blockWork_.data());

  // Read once, like the gain, so that a click during the block cannot split its ticks between two
  // modes.
  const NoiseMode mode = noiseMode();
  // Window t starts at 32 t in the buffer and spans 300 samples. The last one, t = 31, covers 992
  // to 1291 of 1312, which leaves 20 samples over.
  for (int t = 0; t < kTicksPerBlock; ++t) {
    // Window t ends at block position 32 t + 11: it starts 288 samples earlier.
    const double* w = conditioned_.data() + kTickSamples * t;
    noise_.process(mode, w, tickWork_.data(), kTickSpectrumSize);
    tickFft_.magnitudes(tickWork_.data(), gain, tickWork_.data());
    tone_.levelTick(tickWork_.data());
  }
  tone_.flushLevelDisplay();

  // The last 288 samples are the next block's tails (the final 20 are first analysed then).
  std::copy(conditioned_.end() - kTail, conditioned_.end(), conditioned_.begin());
}

// ---------------------------------------------------------------- the operator's actions

void SignalChain::setNoiseMode(NoiseMode mode) {
  noiseMode_.store(mode, std::memory_order_relaxed);
  // Both boxes are set from the one mode, so ticking NR1 clears NR2 and the other way round.
  if (controls_.nr1) controls_.nr1->setChecked(mode == NoiseMode::Nr1);
  if (controls_.nr2) controls_.nr2->setChecked(mode == NoiseMode::Nr2);
}

void SignalChain::nr1Clicked(bool ticked) {
  setNoiseMode(ticked ? NoiseMode::Nr1 : NoiseMode::Off);
  store(slot::NoiseFilter, ticked ? "NoiseON1" : "NoiseOFF");
}

void SignalChain::nr2Clicked(bool ticked) {
  setNoiseMode(ticked ? NoiseMode::Nr2 : NoiseMode::Off);
  store(slot::NoiseFilter, ticked ? "NoiseON2" : "NoiseOFF");
}

void SignalChain::qrmClicked(bool ticked) {
  qrm_.store(ticked, std::memory_order_relaxed);
  if (controls_.qrm) controls_.qrm->setChecked(ticked);
  store(slot::QrmFilter, ticked ? "QRMON" : "QRMOFF");
}

void SignalChain::inputVolumeMoved(int position) {
  // Clamped before it is stored, so the slot and the gain agree: a 14 is kept as 11.
  position = std::clamp(position, kMinInputVolume, kMaxInputVolume);
  // Ends the automatic level; the gain stored below is then the operator's.
  autoLevel_.store(false, std::memory_order_relaxed);
  store(slot::InputVolume, std::to_string(position));
  analysisGain_.store(inputGainForPosition(position), std::memory_order_relaxed);
}

void SignalChain::applyNoiseFilterSetting(std::string_view text) {
  if (text.empty()) return;
  if (text == "NoiseON1") {
    setNoiseMode(NoiseMode::Nr1);
  } else if (text == "NoiseON2") {
    setNoiseMode(NoiseMode::Nr2);
  } else {
    setNoiseMode(NoiseMode::Off);
  }
}

void SignalChain::applyQrmFilterSetting(std::string_view text) {
  if (text.empty()) return;
  const bool on = text == "QRMON";
  qrm_.store(on, std::memory_order_relaxed);
  if (controls_.qrm) controls_.qrm->setChecked(on);
}

void SignalChain::applyInputVolumeSetting(std::string_view text) {
  int position = 0;
  if (!parsePosition(text, position)) {
    // Unlike the two filter settings, an empty text does have an effect here: it fails to parse
    // and resets the gain.
    analysisGain_.store(1.0, std::memory_order_relaxed);
    return;
  }
  if (controls_.inputVolume) controls_.inputVolume->setPosition(position);
  // autoLevel_ is left as it is, so applying a setting does not count as a move by hand.
  analysisGain_.store(inputGainForPosition(position), std::memory_order_relaxed);
}

}  // namespace sparkwheel

// The signal chain's block path with the receive aids on. It differs from the reference path
// in three places: the automatic input level scales the conditioned samples before the
// autocorrelations; the tick level is measured at the tone's own frequency (between the tone
// bins, with noise reduction on); and the ticks of a block are analysed one block late, after
// the next block's spectrum has had its say on the tone, so the first element of a new signal
// is already measured on that signal's tone.
#include <algorithm>

#include "receive/signal_autocorrelation.h"
#include "receive/signal_chain.h"

namespace sparkwheel {

namespace {
constexpr int kDefaultDotTicks = 20;  // 100/Min, where the decoder starts
// The estimate of a new signal's speed comes from its first tones, so they are averaged over
// no more than 9 ticks, however slow the decoder last read: over 10, half the dot of 100/Min,
// the element gaps of a 40 WPM signal in deep noise were joined often enough that its
// estimate came out slow (first estimates traced on 12 recordings at 0 dB: 10 to 13 ticks
// and one of 27 for a dot of 10.3, and that one read ever slower from there, the averaging
// growing with it), while slow signals read their first tones as well over 9 as over 10.
// Shorter still (7 or 8 ticks), 8 to 20 WPM signals at -3 dB lost more of their first words.
constexpr int kAcquiringDotTicks = 18;
// Tick-level dB per dB of input: NR2 takes an autocorrelation of an autocorrelation (the
// fourth power of the amplitude), NR1 one, and without noise reduction the level is linear.
int levelLaw(NoiseMode mode) {
  return mode == NoiseMode::Nr2 ? 4 : mode == NoiseMode::Nr1 ? 2 : 1;
}
}  // namespace

int aidsAnalysisWindow(int dotTicks) {
  return std::clamp(dotTicks * kTickSamples * 7 / 10, kTickSamples, kTickWindow);
}

void SignalChain::showAutomaticPosition(int law) {
  // The slider's gain multiplies the tick level once, the automatic gain the samples: the
  // position that matches it is the one whose gain moves the tick level as far.
  const int position = nearestInputVolumePosition(law * inputLevel_.gainDb(), shownPosition_);
  if (position == shownPosition_) return;
  shownPosition_ = position;
  if (!controls_.inputVolume || !controls_.tone.dispatcher) return;
  controls_.tone.dispatcher->invokeSync([this, position] {
    // Checked on the UI thread: the operator may have taken the level since this block began,
    // and the slider then stays where the operator put it.
    if (autoInputLevel()) controls_.inputVolume->setPosition(position);
  });
}

bool SignalChain::takeAidsChange() {
  const bool aids = receiveAids();
  if (aids == aidsActive_) return aids;
  aidsActive_ = aids;
  levelAids_.reset();
  toneFraction_.reset();
  tone_.setAids(aids ? &levelAids_ : nullptr);
  if (aids) {
    // The reference path's tail becomes the samples before the next block; no earlier block
    // is held, so the first block of the aids has no ticks of its own to give.
    aidsConditioned_.fill(0.0);
    std::copy(conditioned_.begin(), conditioned_.begin() + kTail,
              aidsConditioned_.begin() + kBlockFrames);
    aidsPrimed_ = false;
    inputLevel_.reset();
    levelActive_ = false;
  } else {
    tone_.setRankLength(RankFilter::kLength);
    // Back to the reference path: the last block's end, at the captured scale, is its tail.
    double* held = aidsConditioned_.data() + kBlockFrames;
    if (levelActive_) inputLevel_.release(held, kTail);
    std::copy(held, held + kTail, conditioned_.begin());
    levelActive_ = false;
  }
  return aids;
}

void SignalChain::resetAids() {
  aidsConditioned_.fill(0.0);
  aidsPrimed_ = false;
  inputLevel_.reset();
  levelAids_.reset();
  toneFraction_.reset();
  levelActive_ = false;
}

void SignalChain::processBlockWithAids(const std::int16_t* frames, SoundChannel channel) {
  if (clearRequested_.exchange(false, std::memory_order_relaxed)) {
    aidsConditioned_.fill(0.0);
    aidsPrimed_ = false;
    // What was held back of the other station before the transmission is read now, and the
    // next signal is acquired afresh.
    if (acquisition_) acquisition_->reset();
  }
  const int side = channel == SoundChannel::Left ? 0 : 1;
  for (int i = 0; i < kBlockFrames; ++i) raw_[static_cast<std::size_t>(i)] = frames[2 * i + side];

  double* y = aidsConditioned_.data() + kTail + kBlockFrames;
  median_.process(raw_.data(), y, kBlockFrames);
  if (qrm_.load(std::memory_order_relaxed)) {
    comb_.process(y, kBlockFrames, std::clamp(tone_.toneBin(), kMinToneBin, kMaxToneBin));
  }

  double gain = analysisGain();
  if (autoLevel_.load(std::memory_order_relaxed)) {
    // Everything still to be analysed carries this block's gain.
    const double before = inputLevel_.gainDb();
    inputLevel_.process(aidsConditioned_.data(), kTail + kBlockFrames, y, kBlockFrames);
    levelAids_.spectrumShifted(2.0 * (inputLevel_.gainDb() - before));
    if (!levelActive_) shownPosition_ = 0;
    levelActive_ = true;
    gain = 1.0;
    showAutomaticPosition(levelLaw(noiseMode()));
  } else if (levelActive_) {
    // The operator took the level: the held samples go back to the captured scale.
    inputLevel_.release(aidsConditioned_.data(), kTail + kBlockFrames);
    levelActive_ = false;
  }

  autocorrelate(y, kBlockCorrelationLength, kBlockSpectrumSize, kBlockCorrelationScale,
                blockWork_.data());
  blockWork_[0] = 0.0;
  blockFft_.magnitudes(blockWork_.data(), gain, blockWork_.data());
  tone_.toneSearch(blockWork_.data());
  // Where between two bins the tone lies, from this block's spectrum as well: the ticks
  // analysed now are the previous block's.
  toneFraction_.update(blockWork_.data(), tone_.toneBin());

  if (aidsPrimed_) {
    const NoiseMode mode = noiseMode();
    levelAids_.setLevelLaw(levelLaw(mode));
    // With NR1 or NR2 the tone's terms are averaged over half the dot the decoder reads
    // with: the narrowest detection its dots allow (measured best from 8 to 40 WPM). Without
    // noise reduction the window keeps the tone's own phase, which moves from tick to tick,
    // so there is nothing to average.
    int dot = acquisition_ ? acquisition_->dotTicks() : kDefaultDotTicks;
    // A signal's first tones, held for its speed estimate, are read with a dot of at most
    // kAcquiringDotTicks.
    if (acquisition_ && acquisition_->holding()) dot = std::min(dot, kAcquiringDotTicks);
    const int average = mode == NoiseMode::Off ? 1 : dot / 2;
    // The shorter window ends where the whole one does; its lags keep the whole one's share.
    const int window = mode == NoiseMode::Off ? kTickWindow : aidsAnalysisWindow(dot);
    const int lags = window * kTickSpectrumSize / kTickWindow;
    // The rank filter keeps the element gaps of fast senders and erases the noise's bumps in
    // their pauses (see RankFilter::lengthForDot).
    const int rank = RankFilter::lengthForDot(dot);
    tone_.setRankLength(rank, RankFilter::kQuietDots * dot);
    levelAids_.setHysteresis(rank <= 3 ? LevelAids::kFastHysteresisDb : LevelAids::kHysteresisDb);
    levelAids_.setSending(dot, acquisition_ && acquisition_->holding());
    // With NR1 and NR2 and the tone followed automatically the term is taken at the tone's
    // own frequency within its bin. A tone set by hand is the operator's frequency, read at
    // its bin's centre as it always was (whatever peaks beside it is not the operator's
    // tone). Without noise reduction the term stays at the bin's centre too: the single
    // unaveraged window read worse at the offset (noise off at +20 and +10 dB 0.3 / 0.4 % at
    // the centre, 1.1 / 1.3 % at the offset, on a tone half way between two bins).
    const double offset =
        mode == NoiseMode::Off || !tone_.toneAuto() ? 0.0 : toneFraction_.offset();
    for (int t = 0; t < kTicksPerBlock; ++t) {
      // The previous block's window t ends at its position 32 t + 11.
      const double* w = aidsConditioned_.data() + kTickSamples * t + (kTickWindow - window);
      const int tone = std::clamp(tone_.toneBin(), kMinToneBin, kMaxToneBin);
      noise_.process(mode, w, window, tickWork_.data(), lags);
      tone_.levelTickMagnitude(
          toneMagnitude_.averagedMagnitude(tickWork_.data(), lags, tone, offset, gain, average));
    }
    tone_.flushLevelDisplay();
  }
  aidsPrimed_ = true;

  // The previous block's last 288 samples and this block are kept for the next.
  std::copy(aidsConditioned_.end() - (kTail + kBlockFrames), aidsConditioned_.end(),
            aidsConditioned_.begin());
}

}  // namespace sparkwheel

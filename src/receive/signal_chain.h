// The receive chain's signal conditioning, block by block on the capture thread: channel pick,
// five-point median, optional QRM comb, the block spectrum for the tone search, then 32 tick
// windows (optionally NR1/NR2) whose spectra give the per-tick level handed to the decoder.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/controls.h"
#include "receive/block_sink.h"
#include "receive/fft.h"
#include "receive/input_level.h"
#include "receive/level_aids.h"
#include "receive/median_filter.h"
#include "receive/qrm_comb.h"
#include "receive/signal_noise_reduction.h"
#include "receive/speed_acquisition.h"
#include "receive/tick_sink.h"
#include "receive/tone_fraction.h"
#include "receive/tone_level.h"
#include "receive/tone_magnitude.h"
#include "settings/settings_store.h"

namespace sparkwheel {

inline constexpr int kTickSamples = 32;
inline constexpr int kTicksPerBlock = kBlockFrames / kTickSamples;
inline constexpr int kBlockSpectrumSize = 512;
inline constexpr int kTickSpectrumSize = 256;

inline constexpr int kMinInputVolume = 1;
inline constexpr int kMaxInputVolume = 11;
inline constexpr int kDefaultInputVolume = 6;
// The gain of an "Input vol." position 1..11; positions outside give the default 1.0.
double inputGainForPosition(int position);
// The position whose gain lies nearest to gainDb (dB of the gain): the one `shown` stays
// unless another lies more than a dB nearer, so a gain between two positions does not make
// the slider flicker.
int nearestInputVolumePosition(double gainDb, int shown = 0);

// The samples NR1 and NR2 take with the receive aids for a dot of dotTicks: at most 0.7 of
// the dot, so that the window and the averaging over half a dot together span about 1.2 dots.
// With the whole window at 40 WPM they span some 14 ticks of a 10-tick dot: a clean dot reads
// some 3 dB under a dash, and in deep noise element gaps are bridged and marks split more
// often. Measured at 35 and 40 WPM in deep noise, 0.6 to 0.75 of the dot read best; 0.45
// loses the dots to the noise, 0.85 joins them again. From about 30 WPM down the whole window
// fits.
int aidsAnalysisWindow(int dotTicks);

struct SignalChainControls {
  ToneLevelControls tone;
  platform::CheckBox* nr1 = nullptr;
  platform::CheckBox* nr2 = nullptr;
  platform::CheckBox* qrm = nullptr;
  platform::TrackBar* inputVolume = nullptr;
};

class SignalChain final : public BlockSink {
 public:
  // sink: the decoder; settings may be null (nothing is stored then).
  SignalChain(const SignalChainControls& controls, SettingsStore* settings, TickSink& sink);

  // --- capture thread ---
  // One block of kBlockFrames interleaved stereo frames; SoundChannel::None analyses nothing.
  void processBlock(const std::int16_t* frames, SoundChannel channel) override;
  // Median history, window tails and the analysis state back to silence (between runs).
  void reset();

  // --- any thread ---
  // The end of a transmission: the samples carried over from before it (the window tails)
  // are zeroed before the next block, so the receiver starts again from silence.
  void requestClearWorkingBlock() { clearRequested_.store(true, std::memory_order_relaxed); }

  ToneLevel& toneLevel() { return tone_; }
  const ToneLevel& toneLevel() const { return tone_; }

  // --- any thread ---
  NoiseMode noiseMode() const { return noiseMode_.load(std::memory_order_relaxed); }
  bool qrmOn() const { return qrm_.load(std::memory_order_relaxed); }
  double analysisGain() const { return analysisGain_.load(std::memory_order_relaxed); }
  bool receiveAids() const { return aids_.load(std::memory_order_relaxed); }
  // The automatic input level: on with the aids until the operator moves the slider.
  bool autoInputLevel() const {
    return aids_.load(std::memory_order_relaxed) && autoLevel_.load(std::memory_order_relaxed);
  }
  // The gain the automatic input level chose for the last block, in dB (capture thread).
  double inputLevelGainDb() const { return inputLevel_.gainDb(); }

  // What the aids hold back of a signal's start (set once, before the capture runs): a clear
  // of the carried-over samples at the end of a transmission hands it on first.
  void watchHeldTicks(SpeedAcquisition* acquisition) { acquisition_ = acquisition; }

  // --- any thread ---
  // The receive aids on or off (the capture thread takes the change at its next block); on
  // also hands the input level back to the automatic one. While the automatic level is on,
  // the "Input vol." slider shows the position nearest to what its gain does to the tick
  // level; off puts the slider back on the position of the gain in force.
  void setReceiveAids(bool on);

  // --- UI thread: the operator's actions (each stores its slot) ---
  // Check boxes 1021 (NR1), 1022 (NR2), 1023 (QRM); `ticked` is the box's new state.
  void nr1Clicked(bool ticked);
  void nr2Clicked(bool ticked);
  void qrmClicked(bool ticked);
  // Slider 1019 moved to position 1..11 (with the aids on this takes the input level by hand).
  void inputVolumeMoved(int position);

  // --- UI thread: applying a settings document (nothing is stored) ---
  // Slot 40: "NoiseON1", "NoiseON2", anything else off; empty changes nothing.
  void applyNoiseFilterSetting(std::string_view text);
  // Slot 41: "QRMON" on, anything else off; empty changes nothing.
  void applyQrmFilterSetting(std::string_view text);
  // Slot 44: "1".."11" moves the slider and sets that gain; empty (or not a position)
  // gives the gain 1.0 and leaves the slider.
  void applyInputVolumeSetting(std::string_view text);

 private:
  static constexpr int kTail = 288;  // what window 0 takes from the previous block
  static constexpr int kBlockCorrelationLength = 600;
  static constexpr double kBlockCorrelationScale = 300.0;
  void setNoiseMode(NoiseMode mode);
  void store(int slot, std::string_view text);

  SignalChainControls controls_;
  SettingsStore* settings_;
  ToneLevel tone_;

  std::atomic<NoiseMode> noiseMode_{NoiseMode::Nr2};
  std::atomic<bool> qrm_{false};
  std::atomic<double> analysisGain_{1.0};
  std::atomic<bool> aids_{false};
  std::atomic<bool> autoLevel_{false};

  // The receive aids (capture thread), used only while they are on; their block path and
  // what it keeps live in signal_chain_aids.cpp.
  // Takes a change of the aids at a block's start; true while they are on.
  bool takeAidsChange();
  void processBlockWithAids(const std::int16_t* frames, SoundChannel channel);
  void resetAids();
  // Moves the slider (through the dispatcher) when the automatic gain has changed its
  // nearest position; levelLaw: tick-level dB per input dB in the noise mode in use.
  void showAutomaticPosition(int levelLaw);
  int shownPosition_ = 0;  // what the automatic level last showed; 0: nothing yet
  bool aidsActive_ = false;
  bool aidsPrimed_ = false;  // a previous block is held for its ticks
  bool levelActive_ = false;
  SpeedAcquisition* acquisition_ = nullptr;
  InputLevel inputLevel_;
  ToneMagnitude toneMagnitude_;
  ToneFraction toneFraction_;
  LevelAids levelAids_;
  // The previous block's last 288 conditioned samples, the previous block (whose ticks are
  // analysed once this block's spectrum has placed the tone) and this block.
  std::array<double, kTail + 2 * kBlockFrames> aidsConditioned_{};
  std::atomic<bool> clearRequested_{false};

  // Work buffers: made once, reused every block.
  MedianFilter median_;
  QrmComb comb_;
  NoiseReducer noise_;
  Fft blockFft_{kBlockSpectrumSize};
  Fft tickFft_{kTickSpectrumSize};
  std::array<double, kBlockFrames> raw_{};
  // The previous block's last 288 conditioned samples, then this block's 1024.
  std::array<double, kTail + kBlockFrames> conditioned_{};
  std::array<double, kBlockSpectrumSize> blockWork_{};
  std::array<double, kTickWindow> window_{};
  std::array<double, kTickSpectrumSize> tickWork_{};
};

}  // namespace sparkwheel

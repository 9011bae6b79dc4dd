// Where the tone is and how loud it is: the automatic tone follow once per block, and per tick
// the tone level, its rank filter, the threshold (by hand or automatic per sweep of the level
// display) and the hand-over to the decoder. What it finds is shown by LevelDisplays (the
// "Signal Tone(FFT)" and "CW Gain level" displays and their labels); this class draws nothing.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "receive/frequency_table.h"
#include "receive/level_displays.h"
#include "receive/rank_filter.h"
#include "receive/tick_sink.h"
#include "receive/tone_level_aids.h"
#include "settings/settings_store.h"

namespace sparkwheel {

// Whole dB of a spectrum magnitude against 16-bit full scale, for an n-point transform:
// trunc(20 log10(magnitude / n / 32768)) clamped to -90 .. 0; zero, negative or NaN gives
// -90, infinity 0.
int levelDb(double magnitude, int transformLength);

// The frequency scale under the spectrum display: high shows bins 16..44, low bins 8..36.
enum class ToneRange : int { High = 0, Low = 1 };
inline constexpr std::string_view kLowScaleText = "172 258 345 431 517 603 689 775";
inline constexpr std::string_view kHighScaleText = "345 431 517 603 689 775 861 948";
inline constexpr int rangeBase(ToneRange range) {
  return range == ToneRange::Low ? 8 : 16;
}
// The scale a tone is shown on when it is set without a click on a scale (a settings file, the
// command line): low below 560 Hz.
inline constexpr ToneRange rangeShowing(int bin) {
  return bin < 26 ? ToneRange::Low : ToneRange::High;
}

// The controls of the analysis: the displays and labels its LevelDisplays shows in, the two
// "Auto" boxes and the scale labels. Any may be null (the command-line decoder has no
// displays). The capture thread reaches them only through the dispatcher (it even sweeps
// against the level display's size as last seen on the UI thread, so ToneLevel is made
// there); the operations marked "UI thread" below write their controls directly.
struct ToneLevelControls : LevelDisplayControls {
  platform::CheckBox* toneAuto = nullptr;
  platform::CheckBox* thresholdAuto = nullptr;
  // Shows the scale label of the range and hides the other.
  std::function<void(ToneRange)> showToneRange;
};

class ToneLevel {
 public:
  ToneLevel(const ToneLevelControls& controls, SettingsStore* settings, TickSink& sink);
  ToneLevel(const ToneLevel&) = delete;
  ToneLevel& operator=(const ToneLevel&) = delete;

  // --- capture thread ---
  // Once per block, before its ticks: 512 magnitudes. Shows the spectrum and moves the tone
  // when it is on automatic and a new peak has held for three blocks.
  void toneSearch(const double* blockSpectrum);
  // Once per tick: 256 magnitudes. Ends with decoderTick(level, threshold).
  void levelTick(const double* tickSpectrum);
  // The same with the tone's magnitude measured elsewhere (the receive aids measure it at the
  // tone's own frequency).
  void levelTickMagnitude(double toneMagnitude);
  // The rank filter's length from the next tick on (the receive aids follow the sender's
  // speed with it); RankFilter::kLength, the reference's, until set. After quietTicks
  // without a mark (0: never) the filter is RankFilter::kLength again until the next mark.
  void setRankLength(int ticks, int quietTicks = 0) {
    rankLength_ = ticks;
    rankQuietTicks_ = quietTicks;
  }
  // Shows what the ticks since the last flush added to the level display, in one request.
  void flushLevelDisplay() { displays_.flush(); }
  // Back to the start-of-run analysis state (history, sweep, follow); settings stay.
  void resetAnalysis();

  // --- any thread ---
  // The receive aids' decisions replace the reference rules while set; null: reference.
  void setAids(ToneLevelAids* aids) { aids_.store(aids, std::memory_order_release); }
  // Once set, toneSearch returns at once without drawing or searching.
  void requestStop() { stopRequested_.store(true, std::memory_order_relaxed); }
  void clearStop() { stopRequested_.store(false, std::memory_order_relaxed); }
  // The same through a flag the capture owns (its stop request); null to stop watching.
  void watchStopFlag(const std::atomic<bool>* flag) {
    stopFlag_.store(flag, std::memory_order_release);
  }
  int toneBin() const { return toneBin_.load(std::memory_order_relaxed); }
  bool toneAuto() const { return toneAuto_.load(std::memory_order_relaxed); }
  ToneRange toneRange() const { return toneRange_.load(std::memory_order_relaxed); }
  int threshold() const { return threshold_.load(std::memory_order_relaxed); }
  bool thresholdAuto() const { return thresholdAuto_.load(std::memory_order_relaxed); }
  int level() const { return level_.load(std::memory_order_relaxed); }

  // --- UI thread: the operator's actions ---
  // Click in the spectrum display: tone Auto off, the bin (8..44), the range; stores the
  // bin's frequency name in slot 42.
  void setToneBin(int bin, ToneRange range);
  // Click in the level display: the threshold (clamped to -90..0), stored in slot 50;
  // threshold Auto off (and "ThreOFF" stored).
  void setThreshold(int db);
  // Check box 1028 clicked; `ticked` is its new state.
  void toneAutoClicked(bool ticked);
  // Check box 1065 clicked.
  void thresholdAutoClicked(bool ticked);

  // --- UI thread: applying a settings document (nothing is stored) ---
  // Slot 42: "ToneAUTO", a frequency name, or anything else (bin 28, auto off); picks the
  // range from the bin. An empty text changes nothing.
  void applyToneFrequencySetting(std::string_view text);
  // Slot 43: "ThreON" on, anything else (also empty) off.
  void applyThresholdAutoSetting(std::string_view text);
  // Slot 50: a signed decimal; empty or not a number changes nothing.
  void applyThresholdSetting(std::string_view text);

 private:
  void store(int slot, std::string_view text);
  void setToneRangeLocked(ToneRange range);
  void startSweep();
  void moveTone(int bin);

  ToneLevelControls controls_;
  SettingsStore* settings_;
  TickSink& sink_;
  LevelDisplays displays_;

  std::atomic<bool> stopRequested_{false};
  std::atomic<const std::atomic<bool>*> stopFlag_{nullptr};
  std::atomic<ToneLevelAids*> aids_{nullptr};
  std::atomic<int> toneBin_{kDefaultToneBin};
  std::atomic<bool> toneAuto_{false};
  std::atomic<ToneRange> toneRange_{ToneRange::High};
  std::atomic<int> candidateBin_{kDefaultToneBin};
  std::atomic<int> candidateCount_{0};
  std::atomic<int> threshold_{kDefaultThresholdDb};
  std::atomic<bool> thresholdAuto_{false};
  std::atomic<int> highest_{kMinLevelDb};
  std::atomic<int> lowest_{0};
  std::atomic<int> level_{kMinLevelDb};

  // Capture thread only.
  std::array<int, kSpectrumSpan + 1> spectrumLevels_{};
  RankFilter rank_;
  int rankLength_ = RankFilter::kLength;
  int rankQuietTicks_ = 0;
  int quietTicks_ = 0;  // ticks since the last filtered mark
  // The sweep: one column of the level display every second tick; a new sweep (and with the
  // automatic threshold a new threshold) when it reaches the display's width.
  int sweepX_ = -1;         // no sweep yet: the first tick starts one
  bool columnTick_ = true;  // this tick draws the column; the next moves on
};

}  // namespace sparkwheel

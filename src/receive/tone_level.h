// Where the tone is and how loud it is: the "Signal Tone(FFT)" display with the automatic tone
// follow once per block, and per tick the tone level, its rank filter, the "CW Gain level"
// display, the threshold (by hand or automatic per sweep) and the hand-over to the decoder.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "receive/frequency_table.h"
#include "receive/rank_filter.h"
#include "receive/tick_sink.h"
#include "receive/tone_level_aids.h"
#include "settings/settings_store.h"

namespace sparkwheel {

// Client areas of the two displays on the console at 96 dpi (the reference pixels the
// display clicks are tested against).
inline constexpr int kLevelDisplayWidth = 176;
inline constexpr int kLevelDisplayHeight = 94;
inline constexpr int kSpectrumDisplayWidth = 176;
inline constexpr int kSpectrumDisplayHeight = 94;

inline constexpr int kMinLevelDb = -90;
inline constexpr int kDefaultThresholdDb = -45;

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

// "Threshold -45db", "603Hz".
std::string thresholdLabelText(int threshold);
std::string toneLabelText(int bin);

// The controls this analysis writes. Any may be null (the command-line decoder has no
// displays). The capture thread reaches them only through the dispatcher (it even sweeps
// against the level display's size as last seen on the UI thread, so ToneLevel is made
// there); the operations marked "UI thread" below write their controls directly.
struct ToneLevelControls {
  platform::UiDispatcher* dispatcher = nullptr;
  platform::DrawingSurface* spectrumDisplay = nullptr;
  platform::DrawingSurface* levelDisplay = nullptr;
  platform::Label* toneLabel = nullptr;
  platform::Label* thresholdLabel = nullptr;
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
  // Once per block, before its ticks: 512 magnitudes. Draws the spectrum display and moves
  // the tone when it is on automatic and a new peak has held for three blocks.
  void toneSearch(const double* blockSpectrum);
  // Once per tick: 256 magnitudes. Ends with decoderTick(level, threshold).
  void levelTick(const double* tickSpectrum);
  // The same with the tone's magnitude measured elsewhere (the receive aids measure it at the
  // tone's own frequency).
  void levelTickMagnitude(double toneMagnitude);
  // Draws what the ticks since the last flush added to the level display, in one request.
  void flushLevelDisplay();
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
  struct TraceSegment {
    int x0, y0, x1, y1;
  };
  static constexpr int kMaxTraceSegments = 128;

  void store(int slot, std::string_view text);
  void setToneRangeLocked(ToneRange range);
  void startSweep();
  void moveTone(int bin);
  void drawSweep(platform::DrawingSurface& surface, int threshold) const;
  void drawSpectrum();
  void drawLevel();
  // UI thread: takes the level display's size for the sweeps that follow.
  void noteLevelDisplaySize();
  void runOnUi(const std::function<void()>& fn);

  ToneLevelControls controls_;
  SettingsStore* settings_;
  TickSink& sink_;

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
  // The level display's client size as the UI thread last saw it: the capture thread sweeps
  // against these and never asks the control itself.
  std::atomic<int> levelWidth_{kLevelDisplayWidth};
  std::atomic<int> levelHeight_{kLevelDisplayHeight};

  // Capture thread only (read by the drawing it requests synchronously).
  std::function<void()> drawSpectrum_, drawLevel_, showToneLabel_;
  std::array<int, 29> spectrumLevels_{};
  int spectrumBase_ = 16;
  int spectrumTone_ = kDefaultToneBin;
  int toneLabelBin_ = kDefaultToneBin;
  RankFilter rank_;
  int sweepX_ = -1;  // no sweep drawn yet: the first tick starts one
  int prevX_ = 0;
  int prevY_ = 0;
  bool drawFlag_ = true;
  // What the level display still has to show: a new sweep repaints everything, so the
  // segments queued before it are dropped; then the segments after it; then the label.
  bool sweepPending_ = false;
  int sweepThreshold_ = kDefaultThresholdDb;
  std::array<TraceSegment, kMaxTraceSegments> segments_{};
  int segmentCount_ = 0;
  bool labelPending_ = false;
  int labelThreshold_ = kDefaultThresholdDb;
};

}  // namespace sparkwheel

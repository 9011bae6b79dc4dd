// What the tone and level analysis shows: the "Signal Tone(FFT)" spectrum display with its
// tone marker once per block, the "CW Gain level" display's sweep and trace, the tone and the
// threshold labels. ToneLevel hands its results here and keeps no drawing code; this class
// keeps no analysis.
//
// The capture thread reaches the controls only through the dispatcher, in one synchronous
// request per block for the spectrum and one per flush for the level display and the
// threshold label. The operations marked "UI thread" write their controls directly.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "receive/frequency_table.h"

namespace sparkwheel {

// Client areas of the two displays on the console at 96 dpi (the reference pixels the
// display clicks are tested against).
inline constexpr int kLevelDisplayWidth = 176;
inline constexpr int kLevelDisplayHeight = 94;
inline constexpr int kSpectrumDisplayWidth = 176;
inline constexpr int kSpectrumDisplayHeight = 94;

// The dB scale of both displays: 0 dB at the top edge, kMinLevelDb at the bottom.
inline constexpr int kMinLevelDb = -90;
inline constexpr int kDefaultThresholdDb = -45;
// Bins shown in the spectrum display: base .. base + kSpectrumSpan.
inline constexpr int kSpectrumSpan = 28;

// "Threshold -45db", "603Hz".
std::string thresholdLabelText(int threshold);
std::string toneLabelText(int bin);

// The controls shown in. Any may be null (the command-line decoder has none to look at).
struct LevelDisplayControls {
  platform::UiDispatcher* dispatcher = nullptr;
  platform::DrawingSurface* spectrumDisplay = nullptr;
  platform::DrawingSurface* levelDisplay = nullptr;
  platform::Label* toneLabel = nullptr;
  platform::Label* thresholdLabel = nullptr;
};

class LevelDisplays {
 public:
  // Made on the UI thread: it notes the level display's size for the first sweeps.
  explicit LevelDisplays(const LevelDisplayControls& controls);
  LevelDisplays(const LevelDisplays&) = delete;
  LevelDisplays& operator=(const LevelDisplays&) = delete;

  // --- capture thread ---
  // A block's spectrum: levels[0 .. kSpectrumSpan] are the dB levels of bins base ..
  // base + kSpectrumSpan, drawn at once with the tone's marker.
  void showSpectrum(const std::array<int, kSpectrumSpan + 1>& levels, int base, int tone);
  // The automatic tone follow moved the tone: its label, at once.
  void showFollowedTone(int bin);
  // A sweep starts: the display is repainted with the threshold line at the next flush (the
  // trace queued before it is dropped); `newThreshold` says whether the label changes too.
  void startSweep(int threshold, bool newThreshold);
  // The trace goes on to column x (from x - 1) at the tick's level.
  void traceTo(int x, int level);
  // Draws what was queued since the last flush, in one request.
  void flush();
  // Back to the start of a run: nothing queued, the trace from the bottom edge.
  void reset();
  // The level display's width as the UI thread last saw it: the length of a sweep in columns.
  int sweepWidth() const { return levelWidth_.load(std::memory_order_relaxed); }

  // --- UI thread ---
  void showTone(int bin);
  void showThreshold(int threshold);

 private:
  struct TraceSegment {
    int x0, y0, x1, y1;
  };
  static constexpr int kMaxTraceSegments = 128;

  void drawSpectrum();
  void drawSweep(platform::DrawingSurface& surface, int threshold) const;
  void drawLevel();
  // UI thread: takes the level display's size for the sweeps that follow.
  void noteLevelDisplaySize();
  void runOnUi(const std::function<void()>& fn);

  LevelDisplayControls controls_;
  // The level display's client size as the UI thread last saw it: the capture thread draws
  // against these and never asks the control itself.
  std::atomic<int> levelWidth_{kLevelDisplayWidth};
  std::atomic<int> levelHeight_{kLevelDisplayHeight};

  // Capture thread only (read by the drawing it requests synchronously).
  std::function<void()> drawSpectrum_, drawLevel_, showToneLabel_;
  std::array<int, kSpectrumSpan + 1> spectrumLevels_{};
  int spectrumBase_ = 16;
  int spectrumTone_ = kDefaultToneBin;
  int toneLabelBin_ = kDefaultToneBin;
  int prevY_ = 0;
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

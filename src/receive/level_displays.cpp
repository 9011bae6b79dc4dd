/*
 * Turns stored analysis results into lines and label text. The capture thread puts what is to be
 * shown into members, asks for a drawing function that reads them back and waits for it to return,
 * so those plain members need no lock. Spectrum and followed tone go out at once, while startSweep
 * and traceTo only queue until flush sends sweep, trace and threshold label together. The level
 * display's size travels the other way, through atomics, and sets the scale of the queued trace.
 */
#include "receive/level_displays.h"

#include <algorithm>

namespace sparkwheel {

namespace {

constexpr platform::Colour kBlack{0, 0, 0};
constexpr platform::Colour kGrid{100, 100, 100};
constexpr platform::Colour kRed{255, 0, 0};
constexpr platform::Colour kGreen{0, 255, 0};
constexpr platform::PenStyle kSolid = platform::PenStyle::Solid;
constexpr platform::PenStyle kDotted = platform::PenStyle::Dotted;

// 0 dB at the top edge, -90 dB at the bottom.
inline int levelY(int db, int height) {
  // Multiplying first matters in whole numbers: -45 / -90 alone would be 0, but -45 * 93 / -90
  // gives row 46 of a display 94 high.
  return db * (height - 1) / kMinLevelDb;
}

}  // namespace

std::string thresholdLabelText(int threshold) {
  return "Threshold " + std::to_string(threshold) + "db";
}

std::string toneLabelText(int bin) {
  std::string_view name = frequencyName(bin);
  // A bin without a name shows the default tone's name instead of a bare "Hz".
  if (name.empty()) name = frequencyName(kDefaultToneBin);
  return std::string(name) + "Hz";
}

LevelDisplays::LevelDisplays(const LevelDisplayControls& controls)
    : controls_(controls),
      // Made once: handing the same function to the dispatcher every block allocates nothing.
      drawSpectrum_([this] { drawSpectrum(); }),
      drawLevel_([this] { drawLevel(); }),
      showToneLabel_([this] {
        if (controls_.toneLabel) controls_.toneLabel->setText(toneLabelText(toneLabelBin_));
      }) {
  noteLevelDisplaySize();
  prevY_ = levelY(kMinLevelDb, levelHeight_.load(std::memory_order_relaxed));
}

void LevelDisplays::noteLevelDisplaySize() {
  if (const auto* surface = controls_.levelDisplay) {
    levelWidth_.store(surface->width(), std::memory_order_relaxed);
    levelHeight_.store(surface->height(), std::memory_order_relaxed);
  }
}

void LevelDisplays::runOnUi(const std::function<void()>& fn) {
  if (controls_.dispatcher) {
    controls_.dispatcher->invokeSync(fn);
  } else {
    // Without a dispatcher the drawing runs on the caller's own thread.
    fn();
  }
}

void LevelDisplays::reset() {
  prevY_ = levelY(kMinLevelDb, levelHeight_.load(std::memory_order_relaxed));
  sweepPending_ = false;
  segmentCount_ = 0;
  labelPending_ = false;
}

// ---------------------------------------------------------------- spectrum and tone

void LevelDisplays::showSpectrum(const std::array<int, kSpectrumSpan + 1>& levels, int base,
                                 int tone) {
  if (!controls_.spectrumDisplay) return;
  // The stored drawing function takes no arguments, so these members must be filled before it is
  // requested.
  spectrumLevels_ = levels;
  spectrumBase_ = base;
  spectrumTone_ = tone;
  runOnUi(drawSpectrum_);
}

void LevelDisplays::showFollowedTone(int bin) {
  if (!controls_.toneLabel) return;
  toneLabelBin_ = bin;
  runOnUi(showToneLabel_);
}

void LevelDisplays::showTone(int bin) {
  if (controls_.toneLabel) controls_.toneLabel->setText(toneLabelText(bin));
}

void LevelDisplays::drawSpectrum() {
  platform::DrawingSurface& surface = *controls_.spectrumDisplay;
  const int w = surface.width(), h = surface.height();
  surface.begin();
  surface.fillRect(0, 0, w, h, kBlack);
  for (int k = 1; k <= 5; ++k)
    surface.line(0, k * (h - 1) / 6, w, k * (h - 1) / 6, kGrid, 1, kDotted);
  for (int k = 1; k <= 6; ++k) surface.line(k * w / 7, 0, k * w / 7, h - 1, kGrid, 1, kDotted);
  // Same scale as the trace below, so the marker meets its bin's point: tone 30 with base 16 on
  // 176 columns gives 14 * 176 / 28 = 88.
  const int markerX = (spectrumTone_ - spectrumBase_) * w / kSpectrumSpan;
  surface.line(markerX, 0, markerX, h, kRed, 1, kSolid);
  int x0 = 0, y0 = levelY(spectrumLevels_[0], h);
  for (int k = 1; k <= kSpectrumSpan; ++k) {
    // The last bin would land on column w, one past the edge, hence the limit.
    const int x1 = std::min(k * w / kSpectrumSpan, w - 1);
    const int y1 = levelY(spectrumLevels_[static_cast<std::size_t>(k)], h);
    surface.line(x0, y0, x1, y1, kGreen, 1, kSolid);
    x0 = x1;
    y0 = y1;
  }
  surface.end();
}

// ---------------------------------------------------------------- level display and threshold

void LevelDisplays::startSweep(int threshold, bool newThreshold) {
  // An unchanged threshold leaves the flag alone, so a label still waiting from an earlier sweep
  // is not lost.
  if (newThreshold) {
    labelPending_ = true;
    labelThreshold_ = threshold;
  }
  sweepPending_ = true;
  sweepThreshold_ = threshold;
  segmentCount_ = 0;
}

void LevelDisplays::traceTo(int x, int level) {
  const int y = levelY(level, levelHeight_.load(std::memory_order_relaxed));
  // A display far wider than the console's could outrun the queue between flushes; the
  // segments past its end are simply not drawn.
  if (segmentCount_ < kMaxTraceSegments) {
    segments_[static_cast<std::size_t>(segmentCount_++)] = {x - 1, prevY_, x, y};
  }
  // Kept up even when the segment was dropped, so the next one starts at the right height. It also
  // carries over into a new sweep.
  prevY_ = y;
}

void LevelDisplays::showThreshold(int threshold) {
  if (controls_.thresholdLabel) controls_.thresholdLabel->setText(thresholdLabelText(threshold));
}

void LevelDisplays::drawSweep(platform::DrawingSurface& surface, int threshold) const {
  const int w = surface.width(), h = surface.height();
  surface.fillRect(0, 0, w, h, kBlack);
  for (int k = 1; k <= 5; ++k)
    surface.line(0, k * (h - 1) / 6, w, k * (h - 1) / 6, kGrid, 1, kDotted);
  for (int k = 1; k <= 3; ++k) surface.line(k * w / 4, 0, k * w / 4, h - 1, kGrid, 1, kDotted);
  const int y = levelY(threshold, h);
  surface.line(0, y, w, y, kRed, 1, kSolid);
}

void LevelDisplays::flush() {
  // With nothing queued, the capture thread is spared a wait for the UI thread.
  if (!sweepPending_ && segmentCount_ == 0 && !labelPending_) return;
  if (controls_.levelDisplay || controls_.thresholdLabel) runOnUi(drawLevel_);
  // Cleared only after the synchronous drawing has read them, and also when there is no control,
  // so the queue cannot stay full.
  sweepPending_ = false;
  segmentCount_ = 0;
  labelPending_ = false;
}

void LevelDisplays::drawLevel() {
  noteLevelDisplaySize();
  // Without a new sweep the segments are added to the picture already there; only a sweep wipes
  // it.
  if (auto* surface = controls_.levelDisplay; surface && (sweepPending_ || segmentCount_ > 0)) {
    surface->begin();
    // The background goes first, or it would cover the trace.
    if (sweepPending_) drawSweep(*surface, sweepThreshold_);
    for (int i = 0; i < segmentCount_; ++i) {
      const TraceSegment& seg = segments_[static_cast<std::size_t>(i)];
      surface->line(seg.x0, seg.y0, seg.x1, seg.y1, kGreen, 1, kSolid);
    }
    surface->end();
  }
  if (auto* label = controls_.thresholdLabel; label && labelPending_) {
    label->setText(thresholdLabelText(labelThreshold_));
  }
}

}  // namespace sparkwheel

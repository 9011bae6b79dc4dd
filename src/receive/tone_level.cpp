#include "receive/tone_level.h"
#include "settings/settings_slots.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sparkwheel {

namespace {

constexpr platform::Colour kBlack{0, 0, 0};
constexpr platform::Colour kGrid{100, 100, 100};
constexpr platform::Colour kRed{255, 0, 0};
constexpr platform::PenStyle kSolid = platform::PenStyle::Solid;
constexpr platform::PenStyle kDotted = platform::PenStyle::Dotted;
constexpr platform::Colour kGreen{0, 255, 0};

constexpr double kFullScale = 32768.0;
constexpr int kSpectrumSpan = 28;  // bins shown: base .. base + 28
constexpr int kBlockLength = 512;
constexpr int kTickLength = 256;

// 0 dB at the top edge, -90 dB at the bottom.
inline int levelY(int db, int height) {
  return db * (height - 1) / -90;
}

bool parseInt(std::string_view text, int& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  value = v;
  return true;
}

}  // namespace

int levelDb(double magnitude, int transformLength) {
  // NaN and non-positive magnitudes read as silence; an infinite one lies above full scale.
  if (!(magnitude > 0.0) || transformLength <= 0) return kMinLevelDb;
  if (std::isinf(magnitude)) return 0;
  const double db = 20.0 * std::log10((magnitude / transformLength) / kFullScale);
  if (!(db > kMinLevelDb)) return kMinLevelDb;
  if (db >= 0.0) return 0;
  return static_cast<int>(db);  // toward zero
}

std::string thresholdLabelText(int threshold) {
  return "Threshold " + std::to_string(threshold) + "db";
}

std::string toneLabelText(int bin) {
  std::string_view name = frequencyName(bin);
  if (name.empty()) name = frequencyName(kDefaultToneBin);
  return std::string(name) + "Hz";
}

ToneLevel::ToneLevel(const ToneLevelControls& controls, SettingsStore* settings, TickSink& sink)
    : controls_(controls),
      settings_(settings),
      sink_(sink),
      // Made once: handing the same function to the dispatcher every block allocates nothing.
      drawSpectrum_([this] { drawSpectrum(); }),
      drawLevel_([this] { drawLevel(); }),
      showToneLabel_([this] {
        if (controls_.toneLabel) controls_.toneLabel->setText(toneLabelText(toneLabelBin_));
      }) {
  noteLevelDisplaySize();
  prevY_ = levelY(kMinLevelDb, levelHeight_.load(std::memory_order_relaxed));
}

void ToneLevel::noteLevelDisplaySize() {
  if (const auto* surface = controls_.levelDisplay) {
    levelWidth_.store(surface->width(), std::memory_order_relaxed);
    levelHeight_.store(surface->height(), std::memory_order_relaxed);
  }
}

void ToneLevel::store(int slot, std::string_view text) {
  if (settings_) settings_->StoreSetting(slot, text);
}

void ToneLevel::resetAnalysis() {
  rank_.reset();
  candidateBin_.store(kDefaultToneBin, std::memory_order_relaxed);
  candidateCount_.store(0, std::memory_order_relaxed);
  highest_.store(kMinLevelDb, std::memory_order_relaxed);
  lowest_.store(0, std::memory_order_relaxed);
  level_.store(kMinLevelDb, std::memory_order_relaxed);
  sweepX_ = -1;
  prevX_ = 0;
  prevY_ = levelY(kMinLevelDb, levelHeight_.load(std::memory_order_relaxed));
  drawFlag_ = true;
  sweepPending_ = false;
  segmentCount_ = 0;
  labelPending_ = false;
}

// ---------------------------------------------------------------- spectrum and tone follow

void ToneLevel::toneSearch(const double* blockSpectrum) {
  if (stopRequested_.load(std::memory_order_relaxed)) return;
  if (const auto* flag = stopFlag_.load(std::memory_order_acquire);
      flag != nullptr && flag->load(std::memory_order_relaxed)) {
    return;
  }

  const int base = rangeBase(toneRange());
  const int tone = toneBin();

  // The peak does not depend on the display's size, so it is found even with no display.
  int peak = kMinLevelDb;
  int peakBin = -1;
  for (int k = 0; k <= kSpectrumSpan; ++k) {
    const int d = levelDb(blockSpectrum[base + k], kBlockLength);
    spectrumLevels_[static_cast<std::size_t>(k)] = d;
    if (k > 0 && d > peak) {
      peak = d;
      peakBin = base + k;
    }
  }

  if (controls_.spectrumDisplay) {
    spectrumBase_ = base;
    spectrumTone_ = tone;
    runOnUi(drawSpectrum_);
  }

  if (auto* aids = aids_.load(std::memory_order_acquire)) {
    if (!toneAuto()) return;
    const int bin = aids->followTone(spectrumLevels_.data(), base, tone);
    if (bin >= kMinToneBin && bin <= kMaxToneBin && bin != tone) moveTone(bin);
    return;
  }
  if (!toneAuto() || peakBin < 0 || peakBin == tone) return;
  if (peakBin == candidateBin_.load(std::memory_order_relaxed)) {
    const int count = candidateCount_.load(std::memory_order_relaxed) + 1;
    candidateCount_.store(count, std::memory_order_relaxed);
    if (count >= 2) moveTone(peakBin);
  } else {
    candidateBin_.store(peakBin, std::memory_order_relaxed);
    candidateCount_.store(0, std::memory_order_relaxed);
  }
}

void ToneLevel::moveTone(int bin) {
  toneBin_.store(bin, std::memory_order_relaxed);
  candidateCount_.store(0, std::memory_order_relaxed);
  if (controls_.toneLabel) {
    toneLabelBin_ = bin;
    runOnUi(showToneLabel_);
  }
}

void ToneLevel::runOnUi(const std::function<void()>& fn) {
  if (controls_.dispatcher) {
    controls_.dispatcher->invokeSync(fn);
  } else {
    fn();
  }
}

void ToneLevel::drawSpectrum() {
  platform::DrawingSurface& surface = *controls_.spectrumDisplay;
  const int w = surface.width(), h = surface.height();
  surface.begin();
  surface.fillRect(0, 0, w, h, kBlack);
  for (int k = 1; k <= 5; ++k)
    surface.line(0, k * (h - 1) / 6, w, k * (h - 1) / 6, kGrid, 1, kDotted);
  for (int k = 1; k <= 6; ++k) surface.line(k * w / 7, 0, k * w / 7, h - 1, kGrid, 1, kDotted);
  const int markerX = (spectrumTone_ - spectrumBase_) * w / kSpectrumSpan;
  surface.line(markerX, 0, markerX, h, kRed, 1, kSolid);
  int x0 = 0, y0 = levelY(spectrumLevels_[0], h);
  for (int k = 1; k <= kSpectrumSpan; ++k) {
    const int x1 = std::min(k * w / kSpectrumSpan, w - 1);
    const int y1 = levelY(spectrumLevels_[static_cast<std::size_t>(k)], h);
    surface.line(x0, y0, x1, y1, kGreen, 1, kSolid);
    x0 = x1;
    y0 = y1;
  }
  surface.end();
}

// ---------------------------------------------------------------- level, threshold, display

void ToneLevel::startSweep() {
  if (thresholdAuto() && sweepX_ > 100) {
    const int lo = lowest_.load(std::memory_order_relaxed);
    const int hi = highest_.load(std::memory_order_relaxed);
    int t = 0;
    if (auto* aids = aids_.load(std::memory_order_acquire)) {
      t = std::clamp(aids->sweepThreshold(lo, hi), kMinLevelDb, 0);
    } else {
      t = std::clamp(static_cast<int>((1.2 * lo + hi) * 0.5), -75, -50);
    }
    threshold_.store(t, std::memory_order_relaxed);
    highest_.store(kMinLevelDb, std::memory_order_relaxed);
    lowest_.store(0, std::memory_order_relaxed);
    labelPending_ = true;
    labelThreshold_ = t;
  }
  sweepPending_ = true;
  sweepThreshold_ = threshold();
  segmentCount_ = 0;
  sweepX_ = 0;
  prevX_ = 0;
  drawFlag_ = true;
}

void ToneLevel::levelTick(const double* tickSpectrum) {
  levelTickMagnitude(tickSpectrum[std::clamp(toneBin(), kMinToneBin, kMaxToneBin) / 2]);
}

void ToneLevel::levelTickMagnitude(double toneMagnitude) {
  const int w = levelWidth_.load(std::memory_order_relaxed);
  const int h = levelHeight_.load(std::memory_order_relaxed);

  if (sweepX_ < 0 || sweepX_ >= w) startSweep();

  auto* aids = aids_.load(std::memory_order_acquire);
  const int threshold =
      aids ? aids->tickThreshold(this->threshold(), thresholdAuto()) : this->threshold();
  const int raw = levelDb(toneMagnitude, kTickLength);
  const int level = rank_.process(raw, threshold);
  level_.store(level, std::memory_order_relaxed);
  if (aids) aids->levelJudged(level, threshold);

  if (thresholdAuto()) {
    if (level > highest_.load(std::memory_order_relaxed)) {
      highest_.store(level, std::memory_order_relaxed);
    }
    if (level < lowest_.load(std::memory_order_relaxed)) {
      lowest_.store(level, std::memory_order_relaxed);
    }
  }

  if (drawFlag_) {
    if (sweepX_ > 0) {
      const int y = levelY(level, h);
      // A display far wider than the console's could outrun the queue between flushes; the
      // segments past its end are simply not drawn.
      if (segmentCount_ < kMaxTraceSegments) {
        segments_[static_cast<std::size_t>(segmentCount_++)] = {prevX_, prevY_, sweepX_, y};
      }
      prevY_ = y;
    }
    drawFlag_ = false;
    prevX_ = sweepX_;
  } else {
    prevX_ = sweepX_;
    sweepX_ += 1;
    drawFlag_ = true;
  }

  sink_.decoderTick(level, threshold);
}

void ToneLevel::drawSweep(platform::DrawingSurface& surface, int threshold) const {
  const int w = surface.width(), h = surface.height();
  surface.fillRect(0, 0, w, h, kBlack);
  for (int k = 1; k <= 5; ++k)
    surface.line(0, k * (h - 1) / 6, w, k * (h - 1) / 6, kGrid, 1, kDotted);
  for (int k = 1; k <= 3; ++k) surface.line(k * w / 4, 0, k * w / 4, h - 1, kGrid, 1, kDotted);
  const int y = levelY(threshold, h);
  surface.line(0, y, w, y, kRed, 1, kSolid);
}

void ToneLevel::flushLevelDisplay() {
  if (!sweepPending_ && segmentCount_ == 0 && !labelPending_) return;
  if (controls_.levelDisplay || controls_.thresholdLabel) runOnUi(drawLevel_);
  sweepPending_ = false;
  segmentCount_ = 0;
  labelPending_ = false;
}

void ToneLevel::drawLevel() {
  noteLevelDisplaySize();
  if (auto* surface = controls_.levelDisplay; surface && (sweepPending_ || segmentCount_ > 0)) {
    surface->begin();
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

// ---------------------------------------------------------------- the operator's actions

void ToneLevel::setToneRangeLocked(ToneRange range) {
  if (toneRange_.exchange(range, std::memory_order_relaxed) != range && controls_.showToneRange) {
    controls_.showToneRange(range);
  }
}

void ToneLevel::setToneBin(int bin, ToneRange range) {
  bin = std::clamp(bin, kMinToneBin, kMaxToneBin);
  toneAuto_.store(false, std::memory_order_relaxed);
  if (controls_.toneAuto) controls_.toneAuto->setChecked(false);
  toneBin_.store(bin, std::memory_order_relaxed);
  setToneRangeLocked(range);
  store(slot::ToneFrequency, frequencyName(bin));
  if (controls_.toneLabel) controls_.toneLabel->setText(toneLabelText(bin));
}

void ToneLevel::setThreshold(int db) {
  db = std::clamp(db, kMinLevelDb, 0);
  threshold_.store(db, std::memory_order_relaxed);
  if (controls_.thresholdLabel) controls_.thresholdLabel->setText(thresholdLabelText(db));
  store(slot::Threshold, std::to_string(db));
  if (controls_.thresholdAuto) controls_.thresholdAuto->setChecked(false);
  thresholdAutoClicked(false);
}

void ToneLevel::toneAutoClicked(bool ticked) {
  if (ticked) {
    candidateCount_.store(0, std::memory_order_relaxed);
    toneAuto_.store(true, std::memory_order_relaxed);
    store(slot::ToneFrequency, "ToneAUTO");
  } else {
    toneAuto_.store(false, std::memory_order_relaxed);
    store(slot::ToneFrequency, "ToneNotAUTO");
  }
}

void ToneLevel::thresholdAutoClicked(bool ticked) {
  if (ticked) {
    highest_.store(kMinLevelDb, std::memory_order_relaxed);
    lowest_.store(0, std::memory_order_relaxed);
    thresholdAuto_.store(true, std::memory_order_relaxed);
    store(slot::ThresholdAuto, "ThreON");
  } else {
    thresholdAuto_.store(false, std::memory_order_relaxed);
    store(slot::ThresholdAuto, "ThreOFF");
  }
}

void ToneLevel::applyToneFrequencySetting(std::string_view text) {
  if (text.empty()) return;
  int bin = kDefaultToneBin;
  if (text == "ToneAUTO") {
    candidateCount_.store(0, std::memory_order_relaxed);
    toneAuto_.store(true, std::memory_order_relaxed);
    if (controls_.toneAuto) controls_.toneAuto->setChecked(true);
  } else {
    toneAuto_.store(false, std::memory_order_relaxed);
    if (controls_.toneAuto) controls_.toneAuto->setChecked(false);
    const int named = binForFrequencyName(text);
    if (named >= 0) bin = named;
  }
  toneBin_.store(bin, std::memory_order_relaxed);
  if (controls_.toneLabel) controls_.toneLabel->setText(toneLabelText(bin));
  // Applying shows the scale whatever it was before.
  const ToneRange range = rangeShowing(bin);
  toneRange_.store(range, std::memory_order_relaxed);
  if (controls_.showToneRange) controls_.showToneRange(range);
}

void ToneLevel::applyThresholdAutoSetting(std::string_view text) {
  const bool on = text == "ThreON";
  if (on) {
    highest_.store(kMinLevelDb, std::memory_order_relaxed);
    lowest_.store(0, std::memory_order_relaxed);
  }
  thresholdAuto_.store(on, std::memory_order_relaxed);
  if (controls_.thresholdAuto) controls_.thresholdAuto->setChecked(on);
}

void ToneLevel::applyThresholdSetting(std::string_view text) {
  int value = 0;
  if (text.empty() || !parseInt(text, value)) return;
  value = std::clamp(value, kMinLevelDb, 0);
  threshold_.store(value, std::memory_order_relaxed);
  if (controls_.thresholdLabel) controls_.thresholdLabel->setText(thresholdLabelText(value));
}

}  // namespace sparkwheel

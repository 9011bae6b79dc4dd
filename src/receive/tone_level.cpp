/*
 * Turns spectrum magnitudes into whole dB and follows from them the tone and its level. Once a
 * block toneSearch shows the spectrum and may move the tone bin; the ticks after it read their
 * level at that bin, filter it, feed it to the sweep and pass it to the sink with the threshold it
 * was judged by. The extremes of one sweep give the automatic threshold of the next. The UI thread
 * changes the same bin, threshold and auto flags, so these are atomics, while the filter and sweep
 * counters are plain and belong to the capture thread.
 */
#include "receive/tone_level.h"

#include "platform/text_numbers.h"
#include "settings/settings_slots.h"

#include <algorithm>
#include <cmath>

namespace sparkwheel {

namespace {

constexpr double kFullScale = 32768.0;
constexpr int kBlockLength = 512;
constexpr int kTickLength = 256;
// Bounds the count of quiet ticks so that it cannot overflow in a long pause; a quiet limit of
// this size or more is therefore never exceeded.
constexpr int kMaxQuietCount = 1 << 20;

}  // namespace

int levelDb(double magnitude, int transformLength) {
  // NaN and non-positive magnitudes read as silence; an infinite one lies above full scale.
  if (!(magnitude > 0.0) || transformLength <= 0) return kMinLevelDb;
  if (std::isinf(magnitude)) return 0;
  const double db = 20.0 * std::log10((magnitude / transformLength) / kFullScale);
  // Also catches the minus infinity that log10 gives when a tiny magnitude underflows to zero in
  // the division, which must not reach the cast to int.
  if (!(db > kMinLevelDb)) return kMinLevelDb;
  if (db >= 0.0) return 0;
  // For example, a magnitude of 8388608 over 512 points is half of full scale, -6.02 dB, and gives
  // -6.
  return static_cast<int>(db);  // toward zero
}

ToneLevel::ToneLevel(const ToneLevelControls& controls, SettingsStore* settings, TickSink& sink)
    : controls_(controls), settings_(settings), sink_(sink), displays_(controls) {}

void ToneLevel::store(int slot, std::string_view text) {
  // Without a settings store the operator's actions still take effect and are just not remembered.
  if (settings_) settings_->StoreSetting(slot, text);
}

void ToneLevel::resetAnalysis() {
  rank_.reset();
  quietTicks_ = 0;
  candidateBin_.store(kDefaultToneBin, std::memory_order_relaxed);
  candidateCount_.store(0, std::memory_order_relaxed);
  highest_.store(kMinLevelDb, std::memory_order_relaxed);
  lowest_.store(0, std::memory_order_relaxed);
  level_.store(kMinLevelDb, std::memory_order_relaxed);
  // With -1 the next tick starts a sweep, and startSweep takes no threshold from it, as no sweep
  // has run.
  sweepX_ = -1;
  columnTick_ = true;
  displays_.reset();
}

// ---------------------------------------------------------------- tone follow

void ToneLevel::toneSearch(const double* blockSpectrum) {
  if (stopRequested_.load(std::memory_order_relaxed)) return;
  // The acquire pairs with the release in watchStopFlag. The flag belongs to the caller and must
  // outlive its use here.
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
    // The lowest bin is shown but never followed, so the high range follows 17..44. Of equal peaks
    // the lower bin wins, and a block wholly at -90 leaves peakBin at -1, which moves nothing.
    if (k > 0 && d > peak) {
      peak = d;
      peakBin = base + k;
    }
  }

  displays_.showSpectrum(spectrumLevels_, base, tone);

  if (auto* aids = aids_.load(std::memory_order_acquire)) {
    if (!toneAuto()) return;
    const int bin = aids->followTone(spectrumLevels_.data(), base, tone);
    // The range check covers the -1 for staying and keeps a bin off the scale out of toneBin_.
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
    // The count starts at 0 for a new candidate, so its third sighting brings it to 2 and moves
    // the tone.
    candidateCount_.store(0, std::memory_order_relaxed);
  }
}

// Runs on the capture thread and stores no setting, so the slot keeps "ToneAUTO" while the tone
// wanders.
void ToneLevel::moveTone(int bin) {
  toneBin_.store(bin, std::memory_order_relaxed);
  candidateCount_.store(0, std::memory_order_relaxed);
  displays_.showFollowedTone(bin);
}

// ---------------------------------------------------------------- level and threshold

void ToneLevel::startSweep() {
  bool newThreshold = false;
  // A sweep must have passed column 100 before its extremes are trusted with a threshold; until
  // then they go on collecting.
  if (thresholdAuto() && sweepX_ > 100) {
    const int lo = lowest_.load(std::memory_order_relaxed);
    const int hi = highest_.load(std::memory_order_relaxed);
    int t = 0;
    if (auto* aids = aids_.load(std::memory_order_acquire)) {
      t = std::clamp(aids->sweepThreshold(lo, hi), kMinLevelDb, 0);
    } else {
      // For example, lowest -70 and highest -41 give (-84 - 41) / 2 = -62.5, cut to -62. A silent
      // sweep, -90 and -90, gives -99 and is held at -75.
      t = std::clamp(static_cast<int>((1.2 * lo + hi) * 0.5), -75, -50);
    }
    threshold_.store(t, std::memory_order_relaxed);
    // Each extreme restarts at the opposite end of the scale, so that the coming levels can
    // replace both.
    highest_.store(kMinLevelDb, std::memory_order_relaxed);
    lowest_.store(0, std::memory_order_relaxed);
    newThreshold = true;
  }
  displays_.startSweep(threshold(), newThreshold);
  sweepX_ = 0;
  columnTick_ = true;
}

void ToneLevel::levelTick(const double* tickSpectrum) {
  // A tick bin is two tone bins wide: tone bins 28 and 29 both read tick bin 14.
  levelTickMagnitude(tickSpectrum[std::clamp(toneBin(), kMinToneBin, kMaxToneBin) / 2]);
}

void ToneLevel::levelTickMagnitude(double toneMagnitude) {
  if (sweepX_ < 0 || sweepX_ >= displays_.sweepWidth()) startSweep();

  // Loaded once, so the aids that set this tick's threshold are the ones told its outcome, even if
  // setAids is called in between.
  auto* aids = aids_.load(std::memory_order_acquire);
  const int threshold =
      aids ? aids->tickThreshold(this->threshold(), thresholdAuto()) : this->threshold();
  const int raw = levelDb(toneMagnitude, kTickLength);
  // Uses the count from before this tick, so the first mark after a long pause still passes the
  // full-length filter; rankLength_ returns on the tick after it.
  const bool quiet = rankQuietTicks_ > 0 && quietTicks_ > rankQuietTicks_;
  const int level = rank_.process(raw, threshold, quiet ? RankFilter::kLength : rankLength_);
  quietTicks_ = level > threshold ? 0 : std::min(quietTicks_ + 1, kMaxQuietCount);
  level_.store(level, std::memory_order_relaxed);
  if (aids) aids->levelJudged(raw, level, threshold);

  if (thresholdAuto()) {
    if (level > highest_.load(std::memory_order_relaxed)) {
      highest_.store(level, std::memory_order_relaxed);
    }
    if (level < lowest_.load(std::memory_order_relaxed)) {
      lowest_.store(level, std::memory_order_relaxed);
    }
  }

  // Each column takes two ticks, one to draw and one to move on, so a sweep of width w lasts 2w
  // ticks. Column 0 draws no trace.
  if (columnTick_) {
    if (sweepX_ > 0) displays_.traceTo(sweepX_, level);
    columnTick_ = false;
  } else {
    sweepX_ += 1;
    columnTick_ = true;
  }

  // Passes the threshold the filter used, which the aids may have set apart from the one shown.
  sink_.decoderTick(level, threshold);
}

// ---------------------------------------------------------------- the operator's actions

void ToneLevel::setToneRangeLocked(ToneRange range) {
  if (toneRange_.exchange(range, std::memory_order_relaxed) != range && controls_.showToneRange) {
    controls_.showToneRange(range);
  }
}

void ToneLevel::setToneBin(int bin, ToneRange range) {
  bin = std::clamp(bin, kMinToneBin, kMaxToneBin);
  // Goes off before the bin is stored, so a block that checks the flag afterwards leaves the
  // operator's bin alone.
  toneAuto_.store(false, std::memory_order_relaxed);
  if (controls_.toneAuto) controls_.toneAuto->setChecked(false);
  toneBin_.store(bin, std::memory_order_relaxed);
  setToneRangeLocked(range);
  store(slot::ToneFrequency, frequencyName(bin));
  displays_.showTone(bin);
}

void ToneLevel::setThreshold(int db) {
  db = std::clamp(db, kMinLevelDb, 0);
  threshold_.store(db, std::memory_order_relaxed);
  displays_.showThreshold(db);
  store(slot::Threshold, std::to_string(db));
  if (controls_.thresholdAuto) controls_.thresholdAuto->setChecked(false);
  // The call above changes only the box; this one clears the flag and stores "ThreOFF".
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
    // Levels gathered before the tick box was set must not shape the first automatic threshold.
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
  displays_.showTone(bin);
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

// Unlike setThreshold this leaves the automatic threshold as it is, so a document's two threshold
// slots can be applied in either order.
void ToneLevel::applyThresholdSetting(std::string_view text) {
  // A hand-edited file may carry a plus sign; the value is held to the scale like any other.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto parsed = platform::parseDecimal(text);
  if (!parsed) return;
  // "-120" becomes -90 and "+5" becomes 0.
  const int value = std::clamp(*parsed, kMinLevelDb, 0);
  threshold_.store(value, std::memory_order_relaxed);
  displays_.showThreshold(value);
}

}  // namespace sparkwheel

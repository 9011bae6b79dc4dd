#include "receive/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "receive/speed_scale.h"

namespace sparkwheel {

namespace {
// Milliseconds per tick as the manual thresholds and the speed estimate count them.
constexpr double kManualTickMs = 2.87;
constexpr double kEstimateTickMs = 2.897;

// Counters stop well short of overflow; a run this long is a stuck carrier or silence and its
// exact length no longer matters.
constexpr int kTickLimit = 5000;
constexpr int kToneLimit = 2000;
constexpr int kSaturated = 1000;

int countUp(int value, int limit) {
  return value + 1 > limit ? kSaturated : value + 1;
}
}  // namespace

Decoder::Decoder(const MorseTables& tables, ReceivedText& text, platform::UiDispatcher& ui,
                 platform::Label& receiveSpeedLabel, platform::TrackBar& receiveSpeedSlider,
                 platform::CheckBox& autoSpeedBox)
    : tables_(tables),
      text_(text),
      ui_(ui),
      speedLabel_(receiveSpeedLabel),
      speedSlider_(receiveSpeedSlider),
      autoBox_(autoSpeedBox) {}

int Decoder::manualThreshold(int step) {
  const int cpm = SpeedScale::charsPerMinute(step);
  return static_cast<int>(std::floor(600000.0 / (cpm * 50 * kManualTickMs)));
}

// ---- Requests from other threads ---------------------------------------------------------

void Decoder::requestRemeasure() {
  std::lock_guard lock(speedMutex_);
  requests_.fetch_or(kResetSamples, std::memory_order_relaxed);
  // Only an estimate ends the hold, and none is made while the speed is set by hand: holding
  // then would stall the decoder for good.
  if (autoSpeed_.load(std::memory_order_relaxed)) {
    gapEndsCharacter_.store(false, std::memory_order_relaxed);
  }
}

void Decoder::applyManualStep(int step) {
  step = SpeedScale::clampStep(step);
  const int threshold = manualThreshold(step);
  {
    std::lock_guard lock(speedMutex_);
    receiveStep_.store(step, std::memory_order_relaxed);
    dashThreshold_.store(threshold, std::memory_order_relaxed);
    letterThreshold_.store(threshold, std::memory_order_relaxed);
    // The thresholds are known now, so a re-measure hold has nothing left to wait for.
    gapEndsCharacter_.store(true, std::memory_order_relaxed);
    requests_.fetch_or(kResetSamples, std::memory_order_relaxed);
  }
  const std::string label = SpeedScale::speedText(SpeedScale::charsPerMinute(step));
  ui_.invokeSync([&] {
    speedLabel_.setText(label);
    if (speedSlider_.position() != step) speedSlider_.setPosition(step);
  });
}

void Decoder::setManualSpeed(int step) {
  {
    std::lock_guard lock(speedMutex_);
    autoSpeed_.store(false, std::memory_order_relaxed);
  }
  ui_.invokeSync([&] { autoBox_.setChecked(false); });
  applyManualStep(step);
}

void Decoder::setAutoSpeed(bool on) {
  if (on) {
    autoSpeed_.store(true, std::memory_order_relaxed);
    requests_.fetch_or(kResetSamples, std::memory_order_relaxed);
    ui_.invokeSync([&] { autoBox_.setChecked(true); });
    return;
  }
  {
    std::lock_guard lock(speedMutex_);
    autoSpeed_.store(false, std::memory_order_relaxed);
  }
  int step = receiveStep_.load(std::memory_order_relaxed);
  ui_.invokeSync([&] {
    autoBox_.setChecked(false);
    step = speedSlider_.position();
  });
  applyManualStep(step);
}

void Decoder::resetAfterSend() {
  requests_.fetch_or(kResetAfterSend, std::memory_order_relaxed);
}

void Decoder::restartSpeedSamples() {
  requests_.fetch_or(kResetSamples, std::memory_order_relaxed);
}

void Decoder::resetAfterDisplayClick() {
  requests_.fetch_or(kResetAfterClick, std::memory_order_relaxed);
}

void Decoder::applyRequests() {
  if (requests_.load(std::memory_order_relaxed) == 0) return;
  const unsigned pending = requests_.exchange(0, std::memory_order_relaxed);
  if (pending & kResetSamples) sampleIndex_ = 0;
  if (pending & kResetAfterSend) {
    phase_ = 0;
    markTicks_ = 0;
  }
  if (pending & kResetAfterClick) {
    phase_ = 0;
    gapTicks_ = 0;
    wordSpaces_ = 0;
  }
}

// ---- Capture thread ----------------------------------------------------------------------

void Decoder::decoderTick(int level, int threshold) {
  applyRequests();
  measureTick(level, threshold);
  characterTick(level > threshold);
}

void Decoder::measureTick(int level, int threshold) {
  if (!toneOn_) {
    if (level >= threshold) {
      toneRun_ = 1;
      toneOn_ = true;
      measuredGaps_[static_cast<std::size_t>(sampleIndex_)] = quietRun_;
    } else {
      quietRun_ = countUp(quietRun_, kToneLimit);
    }
    return;
  }
  if (level > threshold) {
    toneRun_ = countUp(toneRun_, kToneLimit);
    return;
  }
  quietRun_ = 1;
  toneOn_ = false;
  measuredMarks_[static_cast<std::size_t>(sampleIndex_)] = toneRun_;
  if (++sampleIndex_ < kMeasureTones) return;
  sampleIndex_ = 0;
  if (autoSpeed_.load(std::memory_order_relaxed)) measureSpeed();
}

void Decoder::measureSpeed() {
  // Tone lengths: the shortest is dropped as a likely fragment, the rest split at their mean
  // into dots and dashes, each side represented by its upper median.
  std::array<int, kMeasureTones> marks = measuredMarks_;
  std::sort(marks.begin(), marks.end());
  constexpr int kUsed = kMeasureTones - 1;
  const int mean = (1 + std::accumulate(marks.begin() + 1, marks.end(), 0)) / kUsed;
  std::array<int, kUsed> shortTones{}, longTones{};
  int shortCount = 0, longCount = 0;
  for (int i = 1; i < kMeasureTones; ++i) {
    const int m = marks[static_cast<std::size_t>(i)];
    if (m <= mean) {
      shortTones[static_cast<std::size_t>(shortCount++)] = m;
    } else {
      longTones[static_cast<std::size_t>(longCount++)] = m;
    }
  }
  if (shortCount < 3 || longCount < 3) return;
  const int dot = shortTones[static_cast<std::size_t>(shortCount / 2)];
  const int dash = longTones[static_cast<std::size_t>(longCount / 2)];
  if (dash < 2 * dot || dash > 6 * dot) return;
  const int newDash = std::min(2 * dot, (dot + dash) / 2);

  // Quiet lengths: the first one may be any silence before the batch, so the last stands in
  // for it; the short ones are element gaps, the first clearly longer one a letter gap.
  std::array<int, kMeasureTones> gaps = measuredGaps_;
  gaps[0] = gaps[kMeasureTones - 1];
  std::sort(gaps.begin(), gaps.begin() + kUsed);
  const int limit = std::accumulate(gaps.begin(), gaps.begin() + kUsed, 0) / 10;
  int k = 0;
  while (k < kUsed && gaps[static_cast<std::size_t>(k)] <= limit) ++k;
  if (k < 3 || k > 10) return;
  const int elementGap = gaps[static_cast<std::size_t>(k / 2)];
  if (gapChecked_.load(std::memory_order_relaxed) && dot > kMaxDotGaps * elementGap) return;
  int letterGap = 0;
  for (int i = k; i < kUsed; ++i) {
    const int g = gaps[static_cast<std::size_t>(i)];
    if (g > 5 * elementGap) return;
    if (g > 2 * elementGap) {
      letterGap = g;
      break;
    }
  }
  if (letterGap == 0) return;
  const int newLetter = std::min(2 * elementGap, (elementGap + letterGap) / 2);

  const double speed = 300000.0 / ((6.0 * letterGap + 10.0 * elementGap + 10.0 * dot + 4.0 * dash) *
                                   kEstimateTickMs) +
                       0.5;
  if (!(speed > 20 && speed < 181)) return;

  presetSpeed(newDash, newLetter, static_cast<int>(std::floor(speed)));
}

void Decoder::presetSpeed(int dashThreshold, int letterThreshold, int shown) {
  int step = SpeedScale::kSteps - 1;
  for (int i = 0; i < SpeedScale::kSteps; ++i) {
    if (SpeedScale::charsPerMinute(i) >= shown - 2) {
      step = i;
      break;
    }
  }
  {
    // The operator may have taken the speed by hand meanwhile; the thresholds then stay a
    // matching pair from the slider.
    std::lock_guard lock(speedMutex_);
    if (!autoSpeed_.load(std::memory_order_relaxed)) return;
    dashThreshold_.store(dashThreshold, std::memory_order_relaxed);
    letterThreshold_.store(letterThreshold, std::memory_order_relaxed);
    receiveStep_.store(step, std::memory_order_relaxed);
    gapEndsCharacter_.store(true, std::memory_order_relaxed);
  }
  ui_.invokeSync([this, shown, step] {
    // Runs where the slider handlers run, so a speed set by hand meanwhile is not overwritten.
    if (!autoSpeed_.load(std::memory_order_relaxed)) return;
    char label[16];
    std::snprintf(label, sizeof label, "%d/Min", shown);
    speedLabel_.setText(label);
    speedSlider_.setPosition(step);
  });
}

void Decoder::characterTick(bool mark) {
  switch (phase_) {
    case 0:
      if (mark) {
        phase_ = 1;
        markTicks_ = 1;
        return;
      }
      gapTicks_ = countUp(gapTicks_, kTickLimit);
      if (gapTicks_ > static_cast<int>(letterThreshold() * 2.5) && wordSpaces_ < kMaxWordSpaces) {
        text_.appendWordSpace();
        ++wordSpaces_;
        gapTicks_ = 0;
      }
      return;
    case 1:
      if (mark) {
        markTicks_ = countUp(markTicks_, kTickLimit);
        return;
      }
      marks_[0] = markTicks_;
      heldCount_ = 1;
      firstIsDash_ = markTicks_ > dashThreshold();
      endOfElement();
      gapTicks_ = 1;
      return;
    case 2:
      if (mark) {
        markTicks_ = 1;
        phase_ = 3;
        return;
      }
      gapTicks_ = countUp(gapTicks_, kTickLimit);
      if (gapTicks_ > letterThreshold() && gapEndsCharacter_.load(std::memory_order_relaxed)) {
        finishCharacter(false);
        phase_ = 0;
      }
      return;
    case 3:
      if (mark) {
        markTicks_ = countUp(markTicks_, kTickLimit);
        return;
      }
      // After a run of thirty was decoded whole nothing is held, and this element starts
      // the next character.
      if (heldCount_ == 0) firstIsDash_ = markTicks_ > dashThreshold();
      gaps_[static_cast<std::size_t>(heldCount_)] = gapTicks_;
      marks_[static_cast<std::size_t>(heldCount_)] = markTicks_;
      ++heldCount_;
      endOfElement();
      gapTicks_ = 1;
      return;
  }
}

void Decoder::endOfElement() {
  markTicks_ = 0;
  if (heldCount_ >= kMaxHeld) finishCharacter(true);
  phase_ = 2;
}

void Decoder::finishCharacter(bool forced) {
  if (heldCount_ <= 0) return;
  if (heldCount_ == 1) {
    emitCode(firstIsDash_ ? 3 : 2);
    heldCount_ = 0;
    return;
  }
  const int dash = dashThreshold();
  const int letter = letterThreshold();
  std::int64_t remaining = 1;
  for (int i = 0; i < heldCount_; ++i) {
    remaining = remaining * 2 + (marks_[static_cast<std::size_t>(i)] > dash ? 1 : 0);
  }
  int start = 0;  // first element of the part not yet decoded
  for (int k = 1; k < heldCount_; ++k) {
    if (gaps_[static_cast<std::size_t>(k)] < letter) continue;
    const int n = heldCount_ - start;
    const int length = k - start;
    const std::int64_t part = morse_index::prefix(remaining, n, length);
    // gaps_[start] is the boundary before this part; its inner gaps follow it.
    splitRun(part, length, gaps_.data() + start);
    remaining = morse_index::remainder(remaining, n, length);
    start = k;
  }
  const int tail = heldCount_ - start;
  if (!forced) {
    splitRun(remaining, tail, gaps_.data() + start);
    heldCount_ = 0;
    return;
  }
  if (tail == heldCount_) {
    // Thirty elements without one letter-length gap: nothing would ever end this run, so it
    // is decoded as it stands rather than held forever.
    splitRun(remaining, tail, gaps_.data());
    heldCount_ = 0;
    return;
  }
  // The elements after the last letter gap are the start of a character still being sent:
  // they stay held, so that character is decoded whole once it ends.
  std::copy(marks_.begin() + start, marks_.begin() + heldCount_, marks_.begin());
  std::copy(gaps_.begin() + start, gaps_.begin() + heldCount_, gaps_.begin());
  gaps_[0] = 0;
  heldCount_ = tail;
  firstIsDash_ = marks_[0] > dash;
}

// innerGaps[j] is the gap before element j of the run (j = 1 .. length - 1).
void Decoder::splitRun(std::int64_t index, int length, const int* innerGaps) {
  int p = 1;  // first gap position still open
  for (;;) {
    if (emitCode(index)) return;
    int end = length - 1;
    for (;;) {
      if (end < 2 || end < p) return;  // nothing splittable is left
      double sum = 0;
      for (int j = p; j <= end; ++j) sum += innerGaps[j];
      double runningMax = 1.4 * sum / (end - p + 1);
      int cut = end;
      for (int j = p; j <= end; ++j) {
        if (innerGaps[j] >= runningMax) {
          runningMax = innerGaps[j];
          cut = j;
        }
      }
      // index always ends at element length - 1, so the same length serves every round.
      if (emitCode(morse_index::prefix(index, length, cut))) {
        index = morse_index::remainder(index, length, cut);
        p = cut + 1;
        break;
      }
      end = cut - 1;
    }
  }
}

bool Decoder::emitCode(std::int64_t index) {
  if (index < 2 || index >= MorseTables::kDecodeEntries) return false;
  const auto text = tables_.decodeIndex(static_cast<int>(index));
  if (!text) return false;
  text_.appendReceivedText(*text);
  wordSpaces_ = 0;
  return true;
}

}  // namespace sparkwheel

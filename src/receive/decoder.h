// The character decoder: per-tick key states become dots, dashes, characters and word
// spaces, with thresholds from the operator's receive speed or from an estimate of the
// sender's speed made every twelve tones.
//
// decoderTick and everything it keeps belong to the capture thread. What other threads may
// change (thresholds, auto speed, receive step, the re-measure request and the resets) are
// atomics; the resets are requests the capture thread applies at its next tick.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/controls.h"
#include "platform/ui_dispatcher.h"
#include "receive/morse_table.h"
#include "receive/received_text.h"
#include "receive/tick_sink.h"

namespace sparkwheel {

class Decoder final : public TickSink {
 public:
  static constexpr int kMaxHeld = 30;           // elements held before a forced finish
  static constexpr int kMeasureTones = 12;      // tones per speed estimate
  static constexpr int kMaxWordSpaces = 3;      // word spaces written per silence
  static constexpr int kDefaultThreshold = 41;  // ticks: two units at the default step

  Decoder(const MorseTables& tables, ReceivedText& text, platform::UiDispatcher& ui,
          platform::Label& receiveSpeedLabel, platform::TrackBar& receiveSpeedSlider,
          platform::CheckBox& autoSpeedBox);

  // Capture thread, once per tick. A mark is level > threshold.
  void decoderTick(int level, int threshold) override;

  // F5 / "<VK_F5>": collect across letter gaps until the next accepted speed estimate (with
  // "Auto" on; by hand there is no estimate to wait for).
  void requestRemeasure();
  // The receive slider moved: manual thresholds for the step; clears and unticks "Auto" and
  // ends a re-measure hold.
  void setManualSpeed(int step);
  // "Auto" ticked or unticked; unticking takes the slider's step by hand.
  void setAutoSpeed(bool on);
  // The keying engine after each sent character or word space.
  void resetAfterSend();
  // The next estimate starts from fresh samples: at the end of a transmission, "TX Clear" and
  // the other places where the sender may have changed. Any thread.
  void restartSpeedSamples();
  // After the operator set the threshold or the tone with a click on a display.
  void resetAfterDisplayClick();
  // Capture thread: takes an accepted speed estimate (the thresholds in ticks and the speed
  // shown, characters a minute), as the estimate of every twelve tones does; ignored while
  // the speed is set by hand.
  void presetSpeed(int dashThreshold, int letterThreshold, int shownCpm);

  int dashThreshold() const { return dashThreshold_.load(std::memory_order_relaxed); }
  int letterThreshold() const { return letterThreshold_.load(std::memory_order_relaxed); }
  int receiveStep() const { return receiveStep_.load(std::memory_order_relaxed); }
  bool autoSpeed() const { return autoSpeed_.load(std::memory_order_relaxed); }
  bool holdingForRemeasure() const { return !gapEndsCharacter_.load(std::memory_order_relaxed); }
  // A restart of the speed samples was asked for and no tick has taken it yet.
  bool speedSamplesRestartPending() const {
    return (requests_.load(std::memory_order_relaxed) & kResetSamples) != 0;
  }

  // Manual thresholds of a step: two dot units in ticks.
  static int manualThreshold(int step);

  // The receive aids' check on the estimate of every twelve tones: refused when its dot lasts
  // more than kMaxDotGaps element gaps. Off (the reference) until set. Any thread.
  void setGapCheckedEstimates(bool on) { gapChecked_.store(on, std::memory_order_relaxed); }
  // A dot and an element gap are one unit each; the detector widens marks and narrows gaps by
  // a few ticks, so a dot reads up to about twice the gap (12 and 8 ticks at 40 WPM in deep
  // noise). A "dot" of three gaps is elements run together: in deep noise at fast speeds the
  // split at the mean then takes the dashes for dots, and as the aids' detection widens with
  // the dot it reads with, each such estimate joins more elements for the next one (traced at
  // 40 WPM, 0 dB: a dot of 10 ticks estimated as 27, 33, 47 and 61 within 40 s).
  static constexpr int kMaxDotGaps = 3;

 private:
  enum Request : unsigned {
    kResetSamples = 1u << 0,
    kResetAfterSend = 1u << 1,
    kResetAfterClick = 1u << 2,
  };

  void applyRequests();
  void measureTick(int level, int threshold);
  void measureSpeed();
  void characterTick(bool mark);
  void endOfElement();
  void finishCharacter(bool forced);
  void splitRun(std::int64_t index, int length, const int* innerGaps);
  bool emitCode(std::int64_t index);
  void applyManualStep(int step);

  const MorseTables& tables_;
  ReceivedText& text_;
  platform::UiDispatcher& ui_;
  platform::Label& speedLabel_;
  platform::TrackBar& speedSlider_;
  platform::CheckBox& autoBox_;

  // Shared with the UI thread and the keying engine.
  std::atomic<int> dashThreshold_{kDefaultThreshold};
  std::atomic<int> letterThreshold_{kDefaultThreshold};
  std::atomic<int> receiveStep_{15};
  std::atomic<bool> autoSpeed_{true};
  std::atomic<bool> gapEndsCharacter_{true};
  std::atomic<bool> gapChecked_{false};
  std::atomic<unsigned> requests_{0};
  // Keeps the thresholds a matching pair when an estimate and the slider meet; never held
  // across a UI request.
  std::mutex speedMutex_;

  // Capture thread only.
  int phase_ = 0;
  int markTicks_ = 0;
  int gapTicks_ = 0;
  std::array<int, kMaxHeld> marks_{};
  std::array<int, kMaxHeld> gaps_{};  // gaps_[k]: the gap before held element k (k >= 1)
  int heldCount_ = 0;
  bool firstIsDash_ = false;
  int wordSpaces_ = 0;
  bool toneOn_ = false;
  int toneRun_ = 0;
  int quietRun_ = 0;
  std::array<int, kMeasureTones> measuredMarks_{};
  std::array<int, kMeasureTones> measuredGaps_{};
  int sampleIndex_ = 0;
};

}  // namespace sparkwheel

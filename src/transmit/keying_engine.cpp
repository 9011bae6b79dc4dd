#include "transmit/keying_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "receive/speed_scale.h"

namespace sparkwheel {

KeyingEngine::KeyingEngine(KeyingState& state, KeyingPlatform platform, KeyOutput& keyOutput,
                           ReceiveShared& receive, const MorseTables& tables,
                           TransmitText& transmitText, KeyingReceiver& receiver,
                           KeyingHousekeeping& housekeeping)
    : s_(state),
      platform_(platform),
      key_(keyOutput),
      receive_(receive),
      tables_(tables),
      text_(transmitText),
      receiver_(receiver),
      housekeeping_(housekeeping) {}

KeyingEngine::~KeyingEngine() {
  stop();
  std::lock_guard wait(tickMutex_);
}

void KeyingEngine::start(int periodMs) {
  std::lock_guard lock(armMutex_);
  stopped_ = false;
  platform_.timer.cancel(timerId_);
  periodMs = std::max(1, periodMs);
  timerId_ = platform_.timer.arm(periodMs, [this] { keyingTick(); });
  armedPeriodMs_.store(periodMs);
}

void KeyingEngine::stop() {
  std::lock_guard lock(armMutex_);
  stopped_ = true;
  platform_.timer.cancel(timerId_);
  timerId_ = 0;
}

void KeyingEngine::rearm(int periodMs) {
  periodMs = std::max(1, periodMs);
  std::lock_guard lock(armMutex_);
  if (stopped_) return;  // a stop() while this tick ran wins
  platform_.timer.cancel(timerId_);
  timerId_ = platform_.timer.arm(periodMs, [this] { keyingTick(); });
  armedPeriodMs_.store(periodMs);
}

int KeyingEngine::roundMs(double x) {
  return static_cast<int>(std::floor(x + 0.5));
}

double KeyingEngine::unitMs() const {
  return SpeedScale::unitMs(s_.txSpeedStep.load());
}

// How much the letter and word gaps are stretched for the Farnsworth speed: the word PARIS and
// its word gap (10 dots, 4 dashes, 9 element gaps, 4 letter gaps and a word gap as this
// engine keys them) must take one minute divided by that speed. Never shorter than the
// weights make them, so a Farnsworth speed at or above the keying speed changes nothing.
double KeyingEngine::gapStretch(double u) const {
  const double wpm = s_.farnsworthWpm.load();
  if (!(wpm > 0)) return 1.0;
  const double letter = s_.letterSpaceWeight.load();
  const double marks = (10 * s_.dotWeight.load() + 4 * s_.dashWeight.load() + 9) * u;
  const double gaps = (5 * letter + s_.wordSpaceWeight.load() - 3) * u;
  if (!(gaps > 0)) return 1.0;
  return std::max(1.0, (60000.0 / wpm - marks) / gaps);
}

void KeyingEngine::enableReceive() {
  receive_.receiveEnabled.store(true);
}

int KeyingEngine::paneLengthOnUi() {
  uiLength_ = -1;
  platform_.ui.invokeSync([this] { uiLength_ = platform_.transmitPane.length(); });
  return uiLength_;
}

void KeyingEngine::publishIdle(int paneLength) {
  idle_.store(!s_.patternLoaded && !s_.tailPending && !s_.pttOn.load() &&
              (paneLength < 0 || s_.sendPosition.load() >= paneLength));
}

void KeyingEngine::keyingTick() {
  std::lock_guard tick(tickMutex_);
  // Nothing is sent before sound capture runs.
  if (!s_.captureRunning.load()) return;

  if (s_.patternLoaded) {
    if (s_.currentPattern.empty()) {
      // A character dropped unsent (PTT through HamLog without HamLog).
      s_.patternLoaded = false;
      const int len = paneLengthOnUi();
      if (len >= 0 && s_.sendPosition.load() >= len) {
        enableReceive();
        receiver_.restartSpeedSamples();
      }
      publishIdle(len);
      return;
    }
    if (s_.pttOn.load() || s_.pttLeadMs.load() <= 0) {
      elementStep();
      return;
    }
    // The start of a transmission with PTT: the first element follows one lead time later.
    if (key_.pttThroughMissingHamLog()) {
      s_.currentPattern = {};
      platform_.messageBox.show(kHamlogNotFound);
    } else {
      key_.pttAssert();
      s_.pttOn.store(true);
    }
    // Armed once PTT is up: should asserting it take long, the lead still counts in full.
    rearm(s_.pttLeadMs.load());
    idle_.store(false);
    return;
  }

  planRearmMs_ = 0;
  planDropPtt_ = planRelease_ = planHousekeeping_ = false;
  uiLength_ = -1;
  if (!platform_.ui.invokeSync([this] { tickOnUi(); })) return;

  if (planRearmMs_ > 0) rearm(planRearmMs_);
  if (planDropPtt_) key_.pttRelease();
  if (planRelease_) {
    if (s_.pttOn.load()) key_.pttRelease();
    s_.pttOn.store(false);
  }
  if (planHousekeeping_) housekeeping_.housekeep();
  publishIdle(uiLength_);
}

// The part of a tick that reads the transmit pane and writes the receive pane.
void KeyingEngine::tickOnUi() {
  platform::RichTextPane& pane = platform_.transmitPane;
  const int len = pane.length();
  uiLength_ = len;
  int pos = s_.sendPosition.load();

  if (s_.tailPending) {
    planRearmMs_ = s_.tailRestMs;
    s_.tailPending = false;
    s_.pttOn.store(false);
    s_.rearmUnit = true;
    planDropPtt_ = true;
    if (pos >= len) {
      receiver_.restartSpeedSamples();
      enableReceive();
    }
    return;
  }

  // TX Edit: a loaded character was finished above; no new one is taken, PTT stays.
  if (s_.txEditPause.load()) {
    if (pos >= len) {
      enableReceive();
      receiver_.restartSpeedSamples();
    }
    return;
  }

  if (s_.paneEdited.exchange(false) && pos >= len) {
    s_.sendPosition.store(len);
    planRelease_ = true;
    receiver_.restartSpeedSamples();
    enableReceive();
    return;
  }

  if (s_.rearmUnit) {
    planRearmMs_ = roundMs(unitMs());
    s_.rearmUnit = false;
    if (pos >= len) {
      enableReceive();
      receiver_.restartSpeedSamples();
    }
  }

  if (++s_.housekeepingCount > kHousekeepingPasses) {
    planHousekeeping_ = true;
    s_.housekeepingCount = 0;
  }

  if (pos >= len) {
    s_.sendPosition.store(len);
    planRelease_ = true;
    enableReceive();
    return;
  }

  const int p0 = pos;
  text_.processSendTags();
  pos = s_.sendPosition.load();
  if (pos != p0 && pos >= len) {
    receiver_.restartSpeedSamples();
    enableReceive();
    return;
  }

  // One character; at most four bytes, so no allocation.
  const std::string c = pane.textRange(pos, pos + 1);
  s_.sendPosition.store(pos + 1);
  if (const auto pattern = tables_.lookupPattern(c)) {
    s_.currentPattern = *pattern;
    s_.patternLoaded = true;
    s_.elementIndex = 0;
    receiver_.resetDecoderAfterSend();
    if (s_.monitorEcho.load()) platform_.receivePaneWriter.echoSent(c);
  } else if (s_.monitorEcho.load() && c != "\r" && c != "\n") {
    platform_.receivePaneWriter.echoUnsendable(c);
  }
}

void KeyingEngine::elementStep() {
  receive_.receiveEnabled.store(false);
  idle_.store(false);
  if (s_.elementIndex >= static_cast<int>(s_.currentPattern.size())) {
    // Every pattern ends in "2" or "6"; should one not, end the character here.
    key_.keyUp();
    endOfPattern(false);
    return;
  }
  // The line is set first and the step armed after it: a write that blocks (a busy USB
  // keyer) puts its edge late, and the element then still counts in full from that edge.
  const double u = unitMs();
  switch (s_.currentPattern[s_.elementIndex]) {
    case '1':
      key_.keyDown();
      rearm(roundMs(u * s_.dotWeight.load()));
      ++s_.elementIndex;
      break;
    case '3':
      key_.keyDown();
      rearm(roundMs(u * s_.dashWeight.load()));
      ++s_.elementIndex;
      break;
    case '4':
    case '0':
      key_.keyUp();
      rearm(roundMs(u));
      ++s_.elementIndex;
      break;
    case '5':
      key_.keyUp();
      rearm(roundMs(u * s_.letterSpaceWeight.load() * gapStretch(u)));
      ++s_.elementIndex;
      break;
    case '6':
      endOfPattern(true);
      break;
    default:  // '2'
      key_.keyUp();
      endOfPattern(false);
      break;
  }
}

void KeyingEngine::endOfPattern(bool wordSpace) {
  uiLength_ = -1;
  platform_.ui.invokeSync([this] {
    text_.processSendTags();
    uiLength_ = platform_.transmitPane.length();
  });
  // Refused (shutting down): treat the text as run out.
  const int len = uiLength_ >= 0 ? uiLength_ : s_.sendPosition.load();

  const double u = unitMs();
  // Each gap is followed by the one-unit tick that takes the next character, which is not
  // stretched: the stretched gap is the whole gap less that unit.
  const double k = gapStretch(u);
  int p = 0;
  if (wordSpace) {
    double f = s_.wordSpaceWeight.load() - 1.0;
    if (!s_.lastWasWordSpace) f -= 3.0;
    if (k != 1.0) f = (s_.wordSpaceWeight.load() - (s_.lastWasWordSpace ? 0.0 : 3.0)) * k - 1.0;
    p = roundMs(f * u);
    if (p <= 0) p = 10;
  } else {
    p = roundMs((s_.letterSpaceWeight.load() * k - 1.0) * u);
  }

  if (s_.sendPosition.load() < len) {
    s_.rearmUnit = true;
  } else {
    if (s_.pttLeadMs.load() > 0) {
      s_.tailPending = true;
      s_.tailRestMs = p - kPttTailMs < 0 ? 10 : p - kPttTailMs;
      p = kPttTailMs;
    }
    receiver_.clearWorkingBlock();
  }
  rearm(p);
  s_.currentPattern = {};
  s_.patternLoaded = false;
  receiver_.resetDecoderAfterSend();
  s_.lastWasWordSpace = wordSpace;
}

int KeyingEngine::receiveMatchStep(int receiveCpm, double dot, double dash, double letterSpace,
                                   double wordSpace) {
  for (int i = SpeedScale::kSteps - 1; i >= 0; --i) {
    const double u = SpeedScale::unitMs(i);
    // Each term is truncated on its own, and the word space always counts.
    const auto term = [](double x) { return static_cast<long>(x); };
    const long sum = term(10 * u * dot) + term(4 * u * dash) + term(9 * u) +
                     term(4 * u * letterSpace) + term(u * wordSpace);
    if (sum <= 0) continue;
    const int s = static_cast<int>(std::floor(300000.0 / static_cast<double>(sum) + 0.5));
    if (s <= receiveCpm) return i;
  }
  return 0;
}

void KeyingEngine::matchReceiveSpeed(const platform::Label& receiveSpeedLabel) {
  std::string text = receiveSpeedLabel.text();
  // "115/Min": drop the unit, read the number.
  text.resize(text.size() > 4 ? text.size() - 4 : 0);
  const int cpm = std::atoi(text.c_str());
  const int step = receiveMatchStep(cpm, s_.dotWeight.load(), s_.dashWeight.load(),
                                    s_.letterSpaceWeight.load(), s_.wordSpaceWeight.load());
  text_.setTransmitSpeed(step);
  text_.forgetSavedSpeed();
}

}  // namespace sparkwheel

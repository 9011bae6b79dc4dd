// The keying state shared by the transmit text (clearing the pane, the speed tags) and the
// keying engine. Fields other threads write (the UI thread: clear, options, keyboard,
// sliders) are atomics; the rest belong to the keying timer's thread.
#pragma once

#include <atomic>
#include <string_view>

namespace sparkwheel {

struct KeyingState {
  static constexpr int kPanePrefixLength = 4;  // "TX> "

  // Shared with the UI thread.
  std::atomic<int> sendPosition{kPanePrefixLength};
  std::atomic<int> pttLeadMs{0};  // 0 (off), 25, 50, 100 or 200
  std::atomic<int> txSpeedStep{15};
  std::atomic<double> dotWeight{1.0};
  std::atomic<double> dashWeight{3.0};
  std::atomic<double> letterSpaceWeight{3.0};
  std::atomic<double> wordSpaceWeight{7.0};
  std::atomic<bool> txEditPause{false};
  std::atomic<bool> monitorEcho{true};
  std::atomic<bool> captureRunning{false};
  std::atomic<bool> paneEdited{false};  // Backspace or Delete in the transmit pane
  std::atomic<bool> pttOn{false};
  // Farnsworth spacing, for the command-line keyers: above 0, the overall speed in words per
  // minute (PARIS), the characters still keyed at txSpeedStep and the letter and word gaps
  // stretched to make it up. The console never sets it: 0 keys the gaps by the weights alone.
  std::atomic<double> farnsworthWpm{0.0};

  // The keying timer's thread only.
  bool patternLoaded = false;
  std::string_view currentPattern;  // into the Morse table, which outlives the engine
  int elementIndex = 0;
  bool lastWasWordSpace = false;
  bool tailPending = false;
  int tailRestMs = 0;
  bool rearmUnit = false;
  int housekeepingCount = 0;
};

}  // namespace sparkwheel

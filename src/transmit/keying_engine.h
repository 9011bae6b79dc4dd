// The keying engine: one periodic timer whose callback runs keyingTick, one step per callback
// (take a character, key one element, hold one gap, raise or drop PTT), re-arming itself with
// that step's duration, so the timer period is the element timing. It mutes the receiver
// while sending, echoes each character it takes into the receive pane (through the pane's one
// writer, which also turns the transcript to "TX") and hands a slow housekeeping pass to the
// station.
//
// keyingTick runs on the timer's thread. Pane reads and writes go through the UI dispatcher
// in one request per tick; the key line is driven from the timer thread directly, so an edge
// never waits for the UI.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/controls.h"
#include "platform/periodic_timer.h"
#include "platform/ui_dispatcher.h"
#include "receive/morse_table.h"
#include "receive/receive_pane_writer.h"
#include "receive/receive_shared.h"
#include "transmit/key_output.h"
#include "transmit/keying_state.h"
#include "transmit/transmit_text.h"

namespace sparkwheel {

struct KeyingPlatform {
  platform::PeriodicTimer& timer;
  platform::UiDispatcher& ui;
  platform::RichTextPane& transmitPane;
  ReceivePaneWriter& receivePaneWriter;  // the echo of what is sent
  platform::MessageBox& messageBox;
};

// What the engine asks of the receiver around a transmission. Called on the timer's thread,
// inside the tick's UI request where the tick holds one.
class KeyingReceiver {
 public:
  virtual ~KeyingReceiver() = default;
  // The decoder's phase and mark count back to 0: what it heard while keying is not a mark.
  virtual void resetDecoderAfterSend() = 0;
  // The decoder's speed samples start again, so the station's own speed is not measured.
  virtual void restartSpeedSamples() = 0;
  // The receive chain drops its working block of 1024 samples, which holds the sidetone.
  virtual void clearWorkingBlock() = 0;
};

// The slow pass the engine runs on every 101st tick (about every six seconds when idle): the
// station's look for the logging programs and its window title. On the timer's thread, with
// no UI request held.
class KeyingHousekeeping {
 public:
  virtual ~KeyingHousekeeping() = default;
  virtual void housekeep() = 0;
};

class KeyingEngine {
 public:
  static constexpr int kStartPeriodMs = 57;
  static constexpr int kPttTailMs = 20;
  static constexpr int kHousekeepingPasses = 100;  // the pass runs on the 101st
  static constexpr std::string_view kHamlogNotFound = "Hamlog not found";

  KeyingEngine(KeyingState& state, KeyingPlatform platform, KeyOutput& keyOutput,
               ReceiveShared& receive, const MorseTables& tables, TransmitText& transmitText,
               KeyingReceiver& receiver, KeyingHousekeeping& housekeeping);
  // Stops the timer and waits for a tick in progress. Shut the UI dispatcher down first when
  // the destroying thread is the one the tick may be waiting for.
  ~KeyingEngine();
  KeyingEngine(const KeyingEngine&) = delete;
  KeyingEngine& operator=(const KeyingEngine&) = delete;

  // Arms the keying timer (57 ms at start-up).
  void start(int periodMs = kStartPeriodMs);
  // Cancels the keying timer without waiting for a tick in progress; no tick starts later.
  void stop();

  // The timer callback.
  void keyingTick();

  // "RX=TX": the highest transmit step whose speed does not exceed the receive label's.
  void matchReceiveSpeed(const platform::Label& receiveSpeedLabel);
  static int receiveMatchStep(int receiveCpm, double dot, double dash, double letterSpace,
                              double wordSpace);

  // Nothing loaded, no tail, PTT down and nothing left after the send position.
  bool idle() const { return idle_.load(); }
  // Period of the timer armed last, in ms.
  int armedPeriodMs() const { return armedPeriodMs_.load(); }

 private:
  void rearm(int periodMs);
  void elementStep();
  void endOfPattern(bool wordSpace);
  void tickOnUi();
  double unitMs() const;
  double gapStretch(double unitMs) const;
  int paneLengthOnUi();
  void enableReceive();
  void publishIdle(int paneLength);
  static int roundMs(double x);

  KeyingState& s_;
  KeyingPlatform platform_;
  KeyOutput& key_;
  ReceiveShared& receive_;
  const MorseTables& tables_;
  TransmitText& text_;
  KeyingReceiver& receiver_;
  KeyingHousekeeping& housekeeping_;

  std::mutex armMutex_;  // timer id and the stopped flag: stop() against a re-arming tick
  platform::PeriodicTimer::TimerId timerId_ = 0;
  bool stopped_ = true;
  std::mutex tickMutex_;  // held while a tick runs, so the destructor can wait for it
  std::atomic<int> armedPeriodMs_{0};
  std::atomic<bool> idle_{true};

  // Results of the tick's UI request, read back on the timer thread.
  int uiLength_ = 0;
  int planRearmMs_ = 0;  // 0: keep the period
  bool planDropPtt_ = false;
  bool planRelease_ = false;
  bool planHousekeeping_ = false;
};

}  // namespace sparkwheel

// The station: every core object of a running Sparkwheel, made once and wired once. The
// console binds its widgets into StationControls and its platform into StationServices; the
// command-line programs, the benchmarks and the tests bind memory controls and whichever
// backends they need. Nothing the station needs is optional: a program that has no use for a
// part still hands it a control or a service that does nothing, so a missed wire is a
// compile error, not a silent bug.
//
// Threads: the constructor, the settings apply, the operator's operations and shutDown() run
// on the UI thread (the thread the dispatcher serves). The capture thread and the keying
// timer reach the controls only through the dispatcher.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "loglinks/hamlog_link.h"
#include "loglinks/link_environment.h"
#include "loglinks/link_timer.h"
#include "loglinks/logger32_link.h"
#include "platform/ansi_encoder.h"
#include "platform/audio_capture.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/controls.h"
#include "platform/dynamic_library.h"
#include "platform/file_store.h"
#include "platform/periodic_timer.h"
#include "platform/serial_port.h"
#include "platform/shell.h"
#include "platform/ui_dispatcher.h"
#include "platform/window_messages.h"
#include "receive/capture_chain.h"
#include "receive/morse_table.h"
#include "receive/receive_pane_writer.h"
#include "receive/receive_shared.h"
#include "receive/sound_capture.h"
#include "settings/settings_document.h"
#include "station/station_housekeeping.h"
#include "transmit/key_line.h"
#include "transmit/keying_engine.h"
#include "transmit/keying_state.h"
#include "transmit/transcript_file.h"
#include "transmit/transmit_text.h"

namespace sparkwheel {

// The console's controls the core shows in and reads from, by their control ids.
struct StationControls {
  platform::RichTextPane& receivePane;        // 1036
  platform::RichTextPane& transmitPane;       // 1037
  platform::TextEdit& hisCall;                // 1029
  platform::TextEdit& hisName;                // 1030
  platform::TextEdit& hisQth;                 // 1031
  platform::ComboBox& reportSent;             // 1032 (His RST)
  platform::ComboBox& reportReceived;         // 1033 (My RST)
  platform::ComboBox& greeting;               // 1034
  platform::ComboBox& soundDevices;           // 1035
  platform::Label& hisCallCaption;            // 1063
  platform::Label& receiveSpeedLabel;         // 1025
  platform::TrackBar& receiveSpeedSlider;     // 1017
  platform::CheckBox& autoSpeed;              // 1020
  platform::TrackBar& transmitSpeedSlider;    // 1018
  platform::Label& transmitSpeedLabel;        // 1026
  platform::Button& autoCq;                   // 1016
  platform::Button& save;                     // 1002
  platform::Label& portLabel;                 // 1027
  platform::DrawingSurface& spectrumDisplay;  // 1039
  platform::DrawingSurface& levelDisplay;     // 1038
  platform::Label& toneLabel;                 // 1043
  platform::Label& thresholdLabel;            // 1042
  platform::CheckBox& toneAuto;               // 1028
  platform::CheckBox& thresholdAuto;          // 1065
  platform::CheckBox& nr1;                    // 1021
  platform::CheckBox& nr2;                    // 1022
  platform::CheckBox& qrm;                    // 1023
  platform::TrackBar& inputVolume;            // 1019
  platform::CheckBox& txEdit;                 // 1024
  platform::MessageBox& messageBox;
};

// The platform under the station.
struct StationServices {
  platform::UiDispatcher& ui;
  platform::PeriodicTimer& keyingTimer;
  const platform::Clock& clock;
  platform::AudioCapture& audio;
  platform::SerialPortOpener& serialPorts;
  platform::DynamicLibraryLoader& libraries;
  platform::Shell& shell;
  platform::WindowMessages& bus;
  platform::FileStore& files;                // saving the settings file
  const platform::NarrowCodePage& codePage;  // settings files and HamLog's replies
  const platform::AnsiEncoder& encoder;      // texts to HamLog
  LinkTimer& logger32Timer;                  // the console's window timer id 1
};

// What the station asks of the window it lives in. The console implements it; programs
// without a window implement it with nothing to do (there is no focus to move).
class StationConsole {
 public:
  virtual ~StationConsole() = default;
  // The keyboard focus to the transmit pane (after a QSO hand-off).
  virtual void focusTransmitPane() = 0;
  // The focus rule: the transmit pane unless an edit field holds the focus.
  virtual void applyFocusRule() = 0;
  // The main window's caption, from the station's housekeeping (UI thread).
  virtual void setMainTitle(const std::string& title) = 0;
  // Shows the frequency scale of the range (label 1040 low, 1041 high) and hides the other.
  virtual void showToneRange(ToneRange range) = 0;
  // A message to the console's window that neither logging link took; its result is the
  // sender's.
  virtual platform::LResult onWindowMessage(const platform::WindowMessage& message) = 0;
};

class Station {
 public:
  // The class and title of the console's window on the message bus.
  static constexpr std::string_view kWindowClass = "Sparkwheel";
  static constexpr std::string_view kWindowTitle = "Sparkwheel";

  Station(const StationControls& controls, const StationServices& services,
          StationConsole& console);
  // shutDown(), when it has not run.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // --- the parts ---------------------------------------------------------------------
  const MorseTables& tables() const { return tables_; }
  ReceiveShared& receiveShared() { return receive_; }
  KeyingState& keyingState() { return keying_; }
  // Every writer of the receive pane goes through this one.
  ReceivePaneWriter& receivePaneWriter() { return paneWriter_; }
  CSparkwheelDoc& document() { return document_; }
  CaptureChain& captureChain() { return chain_; }
  SignalChain& signalChain() { return chain_.signal(); }
  ToneLevel& toneLevel() { return chain_.toneLevel(); }
  Decoder& decoder() { return chain_.decoder(); }
  ReceivedText& receivedText() { return chain_.text(); }
  SoundCapture& soundCapture() { return sound_; }
  TransmitText& transmitText() { return text_; }
  KeyLine& keyLine() { return keyLine_; }
  KeyingEngine& keyingEngine() { return engine_; }
  TranscriptFile& transcript() { return transcript_; }
  HamLogLink& hamLog() { return hamlog_; }
  Logger32Link& logger32() { return logger32_; }
  // The console's window on the message bus (0 when the bus could not make one).
  platform::WindowHandle window() const { return window_; }

  // --- start-up ----------------------------------------------------------------------
  // The first initial update's share of the core: the device list, both panes with their
  // prompts and the keying timer at its start period.
  void prepare();
  // Applies the document's receive and transmit slots (37 to 52) in slot order, as every
  // initial update after the first does. Returns false when it stopped early because the
  // sound device the document names is not in the list (the operator has been told). The
  // macros, the panes' font and the focus are the console's share of the apply: it does the
  // macros when the document named a file and the font from `fontLetter` when the options
  // were applied.
  struct ApplyResult {
    bool fileNamed = false;  // the path had a folder part, so the slots were applied
    bool completed = true;
    bool optionsApplied = false;  // the option string differed and was applied
    char fontLetter = 0;          // its position 1, when applied
  };
  ApplyResult applySettingsFile();
  // The document's receive slots alone (40 to 44, 50 and the receive aids' position of the
  // option string in 49), for a program that only decodes: nothing else of the document is
  // applied, nothing is stored and no capture starts. Returns the channel slot 51 names (none
  // when it is empty), for the program to decode.
  std::optional<SoundChannel> applyReceiveSettings();
  // " (file name)" of the applied settings file, for the caption.
  std::string settingsFileTitle() const;
  std::string settingsPath() const;
  // The options now in force (settings slot 49's form).
  std::string optionString() const { return text_.ownData().optionString.text(); }
  // The logging program in force: HamLog until an applied option string names Logger32
  // (what the document holds meanwhile does not count, e.g. after File > New).
  bool loggingIsHamLog() const { return hamlogLogs_.load(); }
  // The option dialog's OK with an option string that differs from the one in force: each
  // option put in force in the dialog's order, then the string is the one in force, the
  // transmit speed label follows its weights and settings slot 49 keeps it. A new pane font
  // goes to `setPaneFont` (the console's) before both panes start again with their prompts.
  void applyDialogOptions(const std::string& options,
                          const std::function<void(char fontLetter)>& setPaneFont);
  bool qsoCopy() const { return qsoCopy_; }
  bool hisRst5nn() const { return hisRst5nn_; }
  // The Sound menu's "Receive aids": flips the option string's receive-aids position in
  // force, puts the aids in force and keeps the string in settings slot 49.
  void toggleReceiveAids();
  bool receiveAidsOn() const { return chain_.receiveAids(); }

  // --- the logging program: QSO, SAVE, Clear, whichever program is chosen ---------------
  // The driver of the program in force: asked at every press, so a change of program takes
  // effect at the next one.
  LoggingProgram& loggingProgram();
  void qso(bool fromKeyboard);
  void save(bool fromMacro);
  void clearQso();

  // --- shut-down ---------------------------------------------------------------------
  // The core's part of closing the window, in the order that never leaves the transmitter
  // keyed nor a thread waiting on the UI: receiver off, keying timer and capture stopped,
  // key and PTT dropped, the key port and kyrolink closed, the transcript finished.
  void shutDown();

 private:
  // What the tags and the keying engine ask of the receive chain and the logging links.
  class TransmitWiring final : public SendTagActions, public KeyingReceiver {
   public:
    explicit TransmitWiring(Station& station) : s_(station) {}
    void remeasureSpeed() override;
    void qsoFromTag() override;
    void saveFromTag() override;
    void startCallCapture() override;
    void restartSpeedSamples() override;
    void resetDecoderAfterSend() override;
    void clearWorkingBlock() override;

   private:
    Station& s_;
  };
  ToneLevelControls toneLevelControls();
  // Slots 40 to 44, in slot order.
  void applyReceiveSlots();
  LinkEnvironment linkEnvironment();
  void applyOptionString(const std::string& options, ApplyResult& result);
  // What a settings file and the option dialog apply alike, from the echo to the PTT control.
  // Who starts the transcript decides its header.
  void applyOptionPositions(const OptionString& options, TranscriptFile::Starter starter);
  void clearBothPanes();

  const StationControls controls_;
  const StationServices services_;
  StationConsole& console_;

  MorseTables tables_;
  ReceiveShared receive_;
  KeyingState keying_;
  ReceivePaneWriter paneWriter_;
  TransmitWiring transmitWiring_{*this};
  CSparkwheelDoc document_;
  platform::WindowHandle window_ = 0;
  CaptureChain chain_;
  SoundCapture sound_;
  TransmitText text_;
  KeyLine keyLine_;
  TranscriptFile transcript_;
  // What the logging links ask of the console and the receive chain.
  class LinkWiring final : public ConsoleHooks {
   public:
    explicit LinkWiring(Station& station) : s_(station) {}
    void focusTransmitPane() override;
    void applyFocusRule() override;
    void restartSpeedSamples() override;

   private:
    Station& s_;
  };
  LinkWiring linkWiring_{*this};
  LoggedQso loggedQso_;  // the QSO both logging programs log
  // Set on the UI thread when options are applied; the housekeeping reads it on the timer's.
  std::atomic<bool> hamlogLogs_{true};
  Logger32Link logger32_;
  HamLogLink hamlog_;
  StationHousekeeping housekeeping_;
  KeyingEngine engine_;

  std::string settingsPath_;  // UI thread
  bool qsoCopy_ = false;
  bool hisRst5nn_ = OptionString().hisRst5nn();  // on with the default options
  bool shutDown_ = false;
};

}  // namespace sparkwheel

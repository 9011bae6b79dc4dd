/*
 * Builds one station from the receive chain, sound capture, transmit text, keying engine,
 * transcript and two logging links, and carries settings between the document and these parts. The
 * constructor connects them, prepare() fills the controls and starts the keying engine, and
 * applySettingsFile() comes after it, since prepare() puts the sliders back to their defaults. The
 * parts share keying_ and receive_, while the option string in force lives in the own data that
 * text_ keeps. Options from the file and from the dialog meet in applyOptionPositions().
 * shutDown() stops everything in an order that lets no thread wait on another.
 */
#include "station/station.h"

#include "platform/text_numbers.h"
#include "receive/speed_scale.h"
#include "settings/option_string.h"
#include "settings/settings_slots.h"
#include "transmit/keying_options.h"

namespace sparkwheel {

namespace {

// The folder part of a settings path, with its separator; "" when the path has none. Both
// separators count: paths written on Windows keep their backslashes in old files.
std::string::size_type lastSeparator(const std::string& path) {
  // Gives an index, or npos when there is none: for "C:\cw\my.txt" it is 5, so the file name
  // starts at 6.
  return path.find_last_of("/\\");
}

// Slot 51: "RightTone" the right channel, any other text the left; none when empty.
std::optional<SoundChannel> channelSetting(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text == "RightTone" ? SoundChannel::Right : SoundChannel::Left;
}

}  // namespace

// The console's combo and slider contents the core relies on.
namespace {
// prepare() selects AUTO by its index, 3, so a greeting added before it would change the default.
constexpr std::string_view kGreetings[] = {"GM", "GA", "GE", "AUTO"};
// The order counts: the first entry is the default in both report boxes, and the last two are
// offered only for the report sent.
constexpr std::string_view kReports[] = {"5NN", "57N", "55N", "53N", "51N", "599 5NN", "5NN FB"};
constexpr int kOwnReports = 5;  // My RST takes the first five
}  // namespace

// C++ initialises members in the order the class declares them, not in the order of this list. The
// declarations therefore have to keep window_ ahead of logger32_ and hamlog_, whose
// linkEnvironment() passes the window on, and chain_ ahead of sound_, which takes its block sink.
// Several callbacks capture this, so a station must stay at one address.
Station::Station(const StationControls& controls, const StationServices& services,
                 StationConsole& console)
    : controls_(controls),
      services_(services),
      console_(console),
      paneWriter_(controls.receivePane, receive_),
      document_(services.codePage, services.files),
      window_(services.bus.createWindow(
          kWindowClass, kWindowTitle,
          [this](platform::WindowHandle, const platform::WindowMessage& m) -> platform::LResult {
            // Messages are dispatched only while this thread waits or dispatches, never
            // during construction; the links take theirs first.
            if (logger32_.handleMessage(m)) return 0;
            // The replies differ by link: a message HamLog takes is answered with 1, one Logger32
            // takes with 0.
            if (hamlog_.handleMessage(m)) return 1;
            return console_.onWindowMessage(m);
          })),
      chain_(tables_, receive_,
             CaptureChainControls{
                 services.ui, paneWriter_, controls.hisCall, controls.hisCallCaption,
                 controls.receiveSpeedLabel, controls.receiveSpeedSlider, controls.autoSpeed,
                 SignalChainControls{toneLevelControls(), &controls.nr1, &controls.nr2,
                                     &controls.qrm, &controls.inputVolume}},
             &document_),
      sound_(
          services.audio, chain_.blockSink(), receive_,
          SoundCapture::Ui{controls.soundDevices, controls.messageBox, services.shell, document_}),
      text_(keying_, receive_,
            TransmitControls{controls.transmitPane, controls.hisCall, controls.hisName,
                             controls.hisQth, controls.reportSent, controls.reportReceived,
                             controls.greeting, controls.transmitSpeedSlider,
                             controls.transmitSpeedLabel, controls.autoCq},
            services.clock, transmitWiring_),
      keyLine_(services.serialPorts, services.libraries, controls.messageBox, document_,
               controls.portLabel),
      transcript_(controls.receivePane, services.clock, controls.messageBox),
      logger32_(linkEnvironment(), services.logger32Timer),
      hamlog_(linkEnvironment()),
      housekeeping_(services.ui, keying_, keyLine_, text_, hamlogLogs_, hamlog_, logger32_,
                    console),
      engine_(keying_,
              KeyingPlatform{services.keyingTimer, services.ui, controls.transmitPane, paneWriter_,
                             controls.messageBox},
              keyLine_, receive_, tables_, text_, transmitWiring_, housekeeping_) {
  text_.setOwnData(OwnData{});
  // A new console runs the receive aids its default options name.
  chain_.setReceiveAids(OptionString(text_.ownData().optionString).receiveAids());
  // The key line reaches HamLog through these two callbacks, one to switch PTT and one to ask
  // whether HamLog is there. Both use hamlog_, which must therefore be alive until
  // keyLine_.close() has dropped PTT.
  keyLine_.setHamLogPtt([this](bool on) { return hamlog_.sendPtt(on); },
                        [this] { return hamlog_.hamlogFound(); });
  paneWriter_.setTranscript(&transcript_);
  sound_.setOnCaptureStarted([this] {
    // The keying engine sends nothing before the receiver runs.
    keying_.captureRunning.store(true);
    console_.showToneRange(chain_.toneLevel().toneRange());
  });
}

// An owner may have called shutDown() already; the second call does nothing. The window goes after
// it, because dropping PTT may still go through HamLog, which was given this window.
Station::~Station() {
  shutDown();
  if (window_ != 0) services_.bus.destroyWindow(window_);
}

// Runs inside the constructor's initialiser list, so it may touch only controls_, services_ and
// console_, which are set by then. The tone range callback reaches the console later, when it is
// called.
ToneLevelControls Station::toneLevelControls() {
  ToneLevelControls c;
  c.dispatcher = &services_.ui;
  c.spectrumDisplay = &controls_.spectrumDisplay;
  c.levelDisplay = &controls_.levelDisplay;
  c.toneLabel = &controls_.toneLabel;
  c.thresholdLabel = &controls_.thresholdLabel;
  c.toneAuto = &controls_.toneAuto;
  c.thresholdAuto = &controls_.thresholdAuto;
  c.showToneRange = [this](ToneRange range) { console_.showToneRange(range); };
  return c;
}

// Called once for each link, so both are given the same window, document, loggedQso_ and
// linkWiring_. The list is positional and must follow the members of LinkEnvironment.
LinkEnvironment Station::linkEnvironment() {
  return LinkEnvironment{
      services_.bus,
      window_,
      services_.ui,
      paneWriter_,
      controls_.messageBox,
      receive_,
      document_,
      services_.clock,
      services_.codePage,
      services_.encoder,
      QsoControls{controls_.hisCall, controls_.hisName, controls_.hisQth, controls_.reportSent,
                  controls_.reportReceived, controls_.save},
      loggedQso_,
      linkWiring_,
  };
}

// The links ask the station for these actions, so they need to know neither the console nor the
// receive chain.
void Station::LinkWiring::focusTransmitPane() {
  s_.console_.focusTransmitPane();
}

void Station::LinkWiring::applyFocusRule() {
  s_.console_.applyFocusRule();
}

void Station::LinkWiring::restartSpeedSamples() {
  s_.chain_.decoder().restartSpeedSamples();
}

// --- what transmit asks of the receive chain and the logging links ---------------------------

void Station::TransmitWiring::remeasureSpeed() {
  s_.chain_.decoder().requestRemeasure();
}

// A tag in the transmitted text counts as coming from the keyboard, so the logging program is
// marked before the QSO is sent.
void Station::TransmitWiring::qsoFromTag() {
  s_.qso(true);
}

void Station::TransmitWiring::saveFromTag() {
  s_.save(true);
}

void Station::TransmitWiring::startCallCapture() {
  s_.chain_.text().startCallCapture();
}

void Station::TransmitWiring::restartSpeedSamples() {
  s_.chain_.decoder().restartSpeedSamples();
}

void Station::TransmitWiring::resetDecoderAfterSend() {
  s_.chain_.decoder().resetAfterSend();
}

void Station::TransmitWiring::clearWorkingBlock() {
  s_.chain_.signal().requestClearWorkingBlock();
}

// --- start-up ------------------------------------------------------------------------------

void Station::prepare() {
  sound_.enumerateCaptureDevices();
  // A machine without a capture device leaves the list empty, and then no index is set.
  if (controls_.soundDevices.count() > 0) controls_.soundDevices.setCurrentIndex(0);
  chain_.text().clearReceivePane();
  text_.clearTransmitPane();

  for (const auto g : kGreetings) controls_.greeting.addItem(g);
  controls_.greeting.setCurrentIndex(3);
  for (const auto r : kReports) controls_.reportSent.addItem(r);
  for (int i = 0; i < kOwnReports; ++i) controls_.reportReceived.addItem(kReports[i]);
  controls_.reportSent.setText(kReports[0]);
  controls_.reportReceived.setText(kReports[0]);

  const std::string defaultSpeed =
      SpeedScale::speedText(SpeedScale::charsPerMinute(SpeedScale::kDefaultStep));
  // Steps count from 0, so the last is kSteps - 1; by the slot table they run from 0 to 31 with 15
  // as the default. The range is set before the position because a track bar can hold a position
  // to the range it has at that moment.
  controls_.receiveSpeedSlider.setRange(0, SpeedScale::kSteps - 1);
  controls_.receiveSpeedSlider.setPosition(SpeedScale::kDefaultStep);
  controls_.receiveSpeedLabel.setText(defaultSpeed);
  controls_.transmitSpeedSlider.setRange(0, SpeedScale::kSteps - 1);
  controls_.transmitSpeedSlider.setPosition(SpeedScale::kDefaultStep);
  controls_.transmitSpeedLabel.setText(defaultSpeed);
  controls_.autoSpeed.setChecked(true);
  controls_.nr2.setChecked(true);
  controls_.inputVolume.setRange(kMinInputVolume, kMaxInputVolume);
  controls_.inputVolume.setPosition(kDefaultInputVolume);

  // The engine starts once the controls are filled, so no keying tick meets an empty greeting or
  // report box.
  engine_.start();
  console_.showToneRange(ToneRange::High);
}

std::string Station::settingsFileTitle() const {
  return housekeeping_.settingsFileTitle();
}

std::string Station::settingsPath() const {
  return settingsPath_;
}

// An empty slot among own data, options, channel and speed leaves that setting as it is. There are
// two early ends: a path without a usable folder returns before fileNamed is set, and an unknown
// sound device returns with completed false.
Station::ApplyResult Station::applySettingsFile() {
  ApplyResult result;
  const auto slotText = [this](int n) { return document_.slotText(n); };

  // The file's name for the caption; nothing more is applied without a folder.
  settingsPath_ = document_.pathName();
  housekeeping_.setSettingsFileTitle(settingsPath_);
  const auto separator = lastSeparator(settingsPath_);
  // A separator at index 0 also ends here, so "/my.txt" applies nothing and the title keeps the
  // whole path. With "C:\cw\my.txt" the title becomes " (my.txt)".
  if (settingsPath_.empty() || separator == std::string::npos || separator < 1) return result;
  housekeeping_.setSettingsFileTitle(" (" + settingsPath_.substr(separator + 1) + ")");
  result.fileNamed = true;

  keyLine_.applyKeyPortSetting(slotText(slot::KeyPort));
  keyLine_.applyKeyLineSetting(slotText(slot::KeyLine));

  if (const std::string device = slotText(slot::SoundDevice);
      !device.empty() && !sound_.useChosenDevice()) {
    // By now the key port and key line are applied. Stopping here leaves the receive slots, own
    // data, options and speed untouched and starts no capture, so the station does not listen to a
    // device the operator did not name.
    if (!sound_.selectDeviceByName(device)) {
      controls_.messageBox.show(soundDeviceNotFoundMessage(device));
      result.completed = false;
      return result;
    }
  }

  applyReceiveSlots();

  // Works on a copy and puts it back whole, so the option string and the fields with empty slots
  // survive. A file can replace a call or a name but not blank it.
  OwnData own = text_.ownData();
  const auto take = [&](int n, std::string& field) {
    if (std::string v = slotText(n); !v.empty()) field = std::move(v);
  };
  take(slot::MyCall, own.myCall);
  take(slot::MyName, own.myName);
  take(slot::MyQth, own.myQth);
  take(slot::Others, own.others);
  text_.setOwnData(own);

  // Options equal to those in force are skipped, because applying them clears both panes and may
  // start a transcript recording.
  if (const std::string options = slotText(slot::OptionFlags);
      !options.empty() && options != text_.ownData().optionString.text()) {
    applyOptionString(options, result);
  }

  chain_.toneLevel().applyThresholdSetting(slotText(slot::Threshold));

  if (const std::string channel = slotText(slot::SoundChannel); !channel.empty()) {
    // The file chooses the channel only while none is chosen. After that the running channel wins
    // and is written back: with the right channel in use, a file that says LeftTone gets RightTone
    // in its slot.
    if (sound_.channel() == SoundChannel::None) {
      if (!sound_.captureRunning()) {
        // The dereference holds because channelSetting() gives no value only for empty text, which
        // was excluded above.
        sound_.setChannel(*channelSetting(channel));
        sound_.startCapture();
      }
    } else {
      document_.StoreSetting(slot::SoundChannel,
                             sound_.channel() == SoundChannel::Right ? "RightTone" : "LeftTone");
    }
  }

  if (const std::string speed = slotText(slot::TxSpeed); !speed.empty()) {
    const auto step = platform::parseDecimal(speed);
    // "0" is a valid step; "40", "-1" and "fast" all give the default step.
    text_.setTransmitSpeed(
        step && *step >= 0 && *step < SpeedScale::kSteps ? *step : SpeedScale::kDefaultStep);
  }
  return result;
}

// Shared by applySettingsFile() and applyReceiveSettings(). The texts are handed over even when
// empty, so the signal chain and the tone level decide what an empty or unknown text does.
void Station::applyReceiveSlots() {
  const auto slotText = [this](int n) { return document_.slotText(n); };
  SignalChain& signal = chain_.signal();
  ToneLevel& tone = chain_.toneLevel();
  signal.applyNoiseFilterSetting(slotText(slot::NoiseFilter));
  signal.applyQrmFilterSetting(slotText(slot::QrmFilter));
  tone.applyToneFrequencySetting(slotText(slot::ToneFrequency));
  tone.applyThresholdAutoSetting(slotText(slot::ThresholdAuto));
  signal.applyInputVolumeSetting(slotText(slot::InputVolume));
}

// Applies the receive side alone: keying, own data, panes and transcript stay untouched, and of
// the options only the receive aids are used. Capture is not started; the caller gets the channel
// to start it with, or no value when the slot is empty.
std::optional<SoundChannel> Station::applyReceiveSettings() {
  applyReceiveSlots();
  if (const std::string options = document_.slotText(slot::OptionFlags); !options.empty()) {
    chain_.setReceiveAids(OptionString(options).receiveAids());
  }
  chain_.toneLevel().applyThresholdSetting(document_.slotText(slot::Threshold));
  return channelSetting(document_.slotText(slot::SoundChannel));
}

// The font letter goes back in the result because the station has no means here to set a font;
// applyDialogOptions() is given a callback for that.
void Station::applyOptionString(const std::string& text, ApplyResult& result) {
  const OptionString options(text);
  OwnData own = text_.ownData();
  own.optionString = options;
  text_.setOwnData(own);
  result.optionsApplied = true;
  result.fontLetter = options.paneFontLetter();

  // The panes start again with their prompts, in the font the console chose.
  clearBothPanes();
  applyOptionPositions(options, TranscriptFile::Starter::StartUp);
}

void Station::applyDialogOptions(const std::string& text,
                                 const std::function<void(char fontLetter)>& setPaneFont) {
  // Copied before anything changes, as the font comparison needs the options that were in force
  // until now.
  const OptionString before = text_.ownData().optionString;
  const OptionString options(text);
  // Only a new size clears the panes: the operator may change any other option mid-QSO.
  if (options.paneFontLetter() != before.paneFontLetter()) {
    // The font is set before the panes are cleared, so that their new prompts appear in it. The
    // callback must not be empty when the size changes.
    setPaneFont(options.paneFontLetter());
    clearBothPanes();
  }
  applyOptionPositions(options, TranscriptFile::Starter::OptionDialog);
  OwnData own = text_.ownData();
  own.optionString = options;
  text_.setOwnData(own);
  text_.transmitSpeedUpdate();
  // The slot gets the dialog's text as it came, so the document agrees with what the operator
  // chose.
  document_.StoreSetting(slot::OptionFlags, text);
}

// Flips one position and leaves the rest: a string ending in NNNA then ends in NNNN, and the next
// call brings the A back. The chain, the own data and the document are all updated, so the three
// stay in agreement.
void Station::toggleReceiveAids() {
  OwnData own = text_.ownData();
  own.optionString.set(OptionString::kReceiveAids, own.optionString.receiveAids() ? 'N' : 'A');
  text_.setOwnData(own);
  chain_.setReceiveAids(own.optionString.receiveAids());
  document_.StoreSetting(slot::OptionFlags, own.optionString.text());
}

void Station::clearBothPanes() {
  chain_.text().clearReceivePane();
  text_.clearTransmitPane();
}

// Puts an option string into effect for the file and the dialog alike. It does not store the
// string: each caller puts it into the own data. The keying fields are atomics because the keying
// side may read them during the change.
void Station::applyOptionPositions(const OptionString& options, TranscriptFile::Starter starter) {
  keying_.monitorEcho.store(options.monitorEcho());
  if (options.transcriptOn()) {
    if (starter == TranscriptFile::Starter::StartUp) {
      // Start-up keeps only the folder of the settings file from here on.
      const auto separator = lastSeparator(settingsPath_);
      // "C:\cw\my.txt" becomes "C:\cw\", and settingsPath() returns that folder from then on. The
      // dialog path uses the value as it stands and must not cut it again.
      settingsPath_ =
          separator == std::string::npos ? std::string() : settingsPath_.substr(0, separator + 1);
    }
    transcript_.setSettingsPath(settingsPath_);
    transcript_.startRecording(starter);
  }
  qsoCopy_ = options.qsoCopy();
  chain_.setReceiveAids(options.receiveAids());
  setWeights(keying_, weightsFromOptions(options));
  // The current lead is passed in as the value to fall back on when the option letter names none.
  keying_.pttLeadMs.store(pttLeadFromOptions(options, keying_.pttLeadMs.load()));
  keying_.txEditPause.store(options.txEditStop());
  controls_.txEdit.setChecked(options.txEditStop());
  hisRst5nn_ = options.hisRst5nn();
  if (options.loggingIsHamLog()) {
    // hamlogLogs_ still holds the previous choice here, so the search is stopped only on a change
    // from Logger32 to HamLog. Storing the new choice before this test would leave the search
    // running.
    if (!hamlogLogs_.load()) logger32_.stopLogger32Search();
  } else {
    logger32_.startLogger32Search();
  }
  hamlogLogs_.store(options.loggingIsHamLog());
  // PTT is chosen apart from the logging program: HamLog can key PTT while Logger32 keeps the log.
  if (options.pttThroughHamLog()) {
    keyLine_.setPttControl(PttControl::HamLog);
    hamlog_.probeHamLog();
  } else {
    keyLine_.setPttControl(PttControl::SerialLine);
  }
}

// --- the logging program -------------------------------------------------------------------

LoggingProgram& Station::loggingProgram() {
  // Read afresh at each command, so a changed option counts from the next one. Callers should not
  // keep the reference beyond their command.
  if (hamlogLogs_.load()) return hamlog_;
  return logger32_;
}

void Station::qso(bool fromKeyboard) {
  // Fetched once, so the keyboard mark and the sending reach the same program even if the option
  // changes in between. The mark has to come first, since it describes the QSO about to be sent.
  LoggingProgram& program = loggingProgram();
  if (fromKeyboard) program.setQsoFromKeyboard();
  program.sendQsoToLog();
}

void Station::save(bool fromMacro) {
  LoggingProgram& program = loggingProgram();
  if (fromMacro) program.setSaveFromMacro();
  program.saveQsoInLog();
}

void Station::clearQso() {
  loggingProgram().clearQso();
}

// --- shut-down -----------------------------------------------------------------------------

void Station::shutDown() {
  if (shutDown_) return;
  // Set before the work starts, so a repeated call, such as the destructor's, returns at once.
  shutDown_ = true;
  // The transcript is flushed first, while the UI dispatcher still accepts work.
  if (transcript_.transcriptOn()) transcript_.flushAtShutdown();
  receive_.receiveEnabled.store(false);
  // From here no thread waits on the UI: a capture block or a keying tick that asks for it
  // is refused, so neither can hold up the joins below.
  services_.ui.shutdown();
  engine_.stop();
  sound_.shutDown();
  // The timer is cancelled before the port goes: no tick keys a closed port. Key and PTT are
  // dropped on every path (serial lines, the keyer, HamLog) before it closes.
  keyLine_.close();
}

}  // namespace sparkwheel

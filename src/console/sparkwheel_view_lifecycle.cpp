// The console's start-up (every initial update of the settings document) and its shut-down.
#include "console/ids.h"
#include "console/sparkwheel_view.h"
#include "console/window_placement.h"
#include "receive/signal_chain.h"
#include "settings/settings_slots.h"
#include "transmit/transcript_file.h"

namespace sparkwheel {

namespace {

constexpr double kReferenceDpi = 96.0;

}  // namespace

// --- start-up ------------------------------------------------------------------------------

double CSparkwheelView::paneFontPoints(char letter) {
  if (letter == 'S') return kSmallFont;
  if (letter == 'M') return kNormalFont;
  return kLargeFont;
}

void CSparkwheelView::OnInitialUpdate() {
  form_.fitFrameToForm();
  const bool first = !oneTimeInitDone_;
  if (first) prepareOnce();
  // A file the program was started with is already the document at the first update; it is
  // applied then, rather than showing its name over settings that are not in force.
  if (!first || !document().pathName().empty()) {
    applySettingsFile();
    // Also after an apply that stopped early: from now on a changed setting marks the
    // document modified.
    document().setSettingsApplied(true);
  }
  oneTimeInitDone_ = true;
  station_.transmitText().clearTransmitPane();
  applyFocusRule();
}

void CSparkwheelView::prepareOnce() {
  // The font first, so that the panes' prompts are written in it.
  form_.setPaneFont(kNormalFont);
  station_.prepare();
  services_.clipboard.clear();
  const SliderLook speed{2, 5, 1};
  form_.setSliderLook(ids::kReceiveSpeedSlider, speed);
  form_.setSliderLook(ids::kTransmitSpeedSlider, speed);
  // The marked range shows the operator where the default volume is.
  form_.setSliderLook(ids::kInputVolumeSlider,
                      SliderLook{1, 2, 1, kDefaultInputVolume, kDefaultInputVolume});
  macros_.showAll();
  const LogicalDpi dpi = form_.logicalDpi();
  dpiScaleX_ = dpi.x / kReferenceDpi;
  dpiScaleY_ = dpi.y / kReferenceDpi;
}

void CSparkwheelView::applySettingsFile() {
  // The station applies the title and slots 37 to 52; the macros, the panes' font and the
  // focus are the console's.
  const Station::ApplyResult result = station_.applySettingsFile();
  if (!result.fileNamed) return;
  macros_.applySettings(document());
  if (result.optionsApplied) form_.setPaneFont(paneFontPoints(result.fontLetter));
  if (!result.completed) return;
  if (!document().slotText(slot::TxSpeed).empty()) form_.setFocus(ids::kTransmitSpeedSlider);
  form_.setFocus(ids::kTransmitPane);
}

// --- shut-down -----------------------------------------------------------------------------

void CSparkwheelView::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (station_.qsoCopy()) writeQsoCopy();
  recordWindowPlacement(services_.profile, form_.mainWindowRect());
  // The transcript's last turn, the receiver, the keying timer, capture and the key port.
  station_.shutDown();
}

void CSparkwheelView::writeQsoCopy() {
  // The receive text goes to a file the operator's editor opens: a clipboard on this desktop
  // empties when the program that filled it ends, which is now.
  std::string folder = station_.settingsPath();
  const auto separator = folder.find_last_of('/');
  folder = separator == std::string::npos ? places_.qsoCopyFolder : folder.substr(0, separator + 1);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path =
      folder + "qsocopy" + TranscriptFile::fileStamp(services_.station.clock.localTime()) + ".txt";

  std::string text = controls_.station.receivePane.text();
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  if (text.empty() || text.back() != '\n') text += '\n';

  platform::FileStore& files = services_.station.files;
  std::string error = "no folder to write it in";
  std::unique_ptr<platform::FileLock> lock;
  if (folder.empty() || !(lock = files.lock(path, error)) ||
      !files.replace(*lock, text, platform::ReplaceMode::Replace, error)) {
    controls_.station.messageBox.show("Can't write the QSO copy " + path + ": " + error + ".");
    return;
  }
  lock.reset();
  qsoCopyPath_ = path;
  // Whether an editor came up is the desktop's to report.
  services_.station.shell.openDocument(path);
}

}  // namespace sparkwheel

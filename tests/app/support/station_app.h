// The whole program on the operator's desk: the console's real widgets on the offscreen
// platform, a recording played as the sound device, the key port a memory serial port, and
// the logging programs' stand-ins started as their own processes on the program's bus.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/form_widget.h"
#include "app/main_frame.h"
#include "app/support/app_fixture.h"
#include "console/ids.h"
#include "console/sparkwheel_view.h"

namespace sparkwheel::testing {

// The option string with the logging program (position 18), PTT control (19), the logged
// mode (20) and the PTT lead letter (9) set; the rest as the console's default.
std::string stationOptions(char loggingProgram, char pttControl = 'N', char mode = 'C',
                           char pttLead = 'N');

// Writes a mono 11025 Hz WAV of these words keyed at wpm and 603 Hz, with a little noise,
// after `leadMs` of noise alone; "" or why it failed.
std::string writeCwRecording(const std::string& path, const std::string& text, double wpm,
                             double leadMs);

class StationApp {
 public:
  // recording: played as the program's one sound device (real time when `realTime`, else as
  // fast as it is read); empty: no sound device.
  explicit StationApp(const std::string& recording = {}, bool realTime = false);
  ~StationApp();
  StationApp(const StationApp&) = delete;
  StationApp& operator=(const StationApp&) = delete;

  // The program started with a settings file of these slots, or with File > New when there
  // are none; the main window active, as the operator's window is.
  bool start(const std::vector<std::pair<int, std::string>>& slots = {});
  // The settings that key COM3's RTS line and play the recording on its left channel.
  std::vector<std::pair<int, std::string>> keyingSlots() const;

  AppHarness& harness() { return *harness_; }
  app::FormWidget& form() { return harness_->app().form(); }
  CSparkwheelView& view() { return harness_->app().view(); }
  Station& station() { return view().station(); }
  std::string busDirectory() const { return harness_->bus->directory(); }
  std::vector<std::string> boxes() const { return harness_->messages.texts(); }

  template <typename W>
  W* control(int id) {
    return form().controlAs<W>(id);
  }
  QLineEdit* field(int id) { return control<QLineEdit>(id); }
  std::string text(int id) { return field(id)->text().toStdString(); }
  bool enabled(int id) { return form().control(id)->isEnabled(); }
  // A left click on a push button, as the mouse gives it.
  void click(int id) { QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton); }
  // Types into an edit field as the operator would (the field is emptied first).
  void type(int id, const std::string& text);
  // A key pressed and released, each event to the control that has the focus at that
  // moment, as the window system delivers them (a press may move the focus).
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The receive pane's text, its line breaks as "\n".
  std::string receivePane() {
    return control<QTextEdit>(ids::kReceivePane)->toPlainText().toStdString();
  }
  QWidget* focused() const { return QApplication::focusWidget(); }
  // HamLog's date and time commands for the local time now, as hamlog-sim prints them.
  std::vector<std::string> localTimeStamp();

  TempFolder folder;
  std::string replayName;

 private:
  std::unique_ptr<platform::AudioCapture> audio_;
  std::unique_ptr<AppHarness> harness_;
};

}  // namespace sparkwheel::testing

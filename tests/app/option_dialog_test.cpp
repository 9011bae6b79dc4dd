// The option dialog as the operator meets it: opened from the menu over the running program,
// worked with real clicks and keys, and what its OK or Esc leaves behind. The program runs on
// virtual keying time, so a transmission after the dialog is timed to the millisecond.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/application.h"
#include "app/form_widget.h"
#include "app/main_frame.h"
#include "app/option_dialog.h"
#include "app/support/app_fixture.h"
#include "console/ids.h"
#include "console/sparkwheel_view.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/virtual/virtual_timer.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using platform::memory::SerialEvent;
using platform::memory::SerialLine;
using sparkwheel::testing::TempFolder;
namespace id = ids::option;

// The program over memory devices and a keying timer on virtual time, which the test moves
// from the UI thread (the keying engine's requests of the UI then run at once).
struct VirtualTimeProgram {
  explicit VirtualTimeProgram(const TempFolder& folder)
      : bus(std::make_unique<platform::posix::WindowBus>(folder.file("bus"))) {
    audio.setDevices({{"Line In", std::nullopt}});
    ApplicationOptions options;
    options.profilePath = folder.file("config/sparkwheel.conf");
    options.programDirectory = folder.path.string();
    options.qsoCopyFolder = folder.path.string();
    options.scaleX = options.scaleY = 1.0;
    options.dialogs = &dialogs;
    app =
        std::make_unique<Application>(PlatformServices{timer, clock, audio, ports, libraries, shell,
                                                       *bus, files, codePage, encoder, clipboard},
                                      options);
  }
  ~VirtualTimeProgram() { app.reset(); }

  // Types text into the transmit pane and keys it to the end; the key line's edges (RTS) and
  // the PTT line's (DTR) from then on.
  std::vector<SerialEvent> send(const char* text) {
    auto* transmit = app->form().controlAs<QTextEdit>(ids::kTransmitPane);
    transmit->setFocus();
    transmit->moveCursor(QTextCursor::End);
    ports.clearEvents();
    QTest::keyClicks(transmit, text);
    Station& station = app->view().station();
    const bool done = timer.runUntil(
        [&] {
          return station.keyingEngine().idle() &&
                 station.keyingState().sendPosition.load() >= transmit->toPlainText().size();
        },
        20000);
    EXPECT_TRUE(done);
    std::vector<SerialEvent> edges;
    for (const SerialEvent& e : ports.lineEvents()) {
      if (edges.empty() || edges.back().line != e.line || edges.back().on != e.on) {
        edges.push_back(e);
      }
    }
    return edges;
  }

  platform::virtualtime::VirtualTimer timer;
  platform::virtualtime::VirtualClock clock{timer};
  platform::memory::MemoryAudioCapture audio;
  platform::memory::MemorySerialPorts ports{clock};
  platform::memory::MemoryLibraryLoader libraries;
  sparkwheel::testing::RecordingShell shell;
  std::unique_ptr<platform::posix::WindowBus> bus;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  platform::memory::MemoryClipboard clipboard;
  sparkwheel::testing::ScriptedDialogs dialogs;
  sparkwheel::testing::MessageBoxWatcher messages;
  std::unique_ptr<Application> app;
};

// Runs the Option command; once the dialog is up, `operate` works it (and closes it). False
// when no dialog came up or it stayed open.
bool runOptionDialog(MainFrame& frame, const std::function<void(OptionDialog&)>& operate) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<OptionDialog*>(QApplication::activeModalWidget());
    if (!dialog || seen) return;
    seen = true;
    poll.stop();
    QApplication::setActiveWindow(dialog);
    operate(*dialog);
    // An operator who forgot to close it: the close box.
    if (dialog->isVisible()) dialog->reject();
  });
  poll.start();
  const bool ran = frame.runCommand(ids::kOption);
  return ran && seen && QApplication::activeModalWidget() == nullptr;
}

void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
}

struct KeyEdges {
  std::int64_t pttOn = -1, keyOn = -1, keyOff = -1;
};
KeyEdges firstMark(const std::vector<SerialEvent>& edges) {
  KeyEdges k;
  for (const SerialEvent& e : edges) {
    if (e.line == SerialLine::Dtr && e.on && k.pttOn < 0) k.pttOn = e.ms;
    if (e.line == SerialLine::Rts && e.on && k.keyOn < 0) k.keyOn = e.ms;
    if (e.line == SerialLine::Rts && !e.on && k.keyOn >= 0 && k.keyOff < 0) k.keyOff = e.ms;
  }
  return k;
}

TEST(OptionDialogWidgets, NewDotWeightAndPttLeadTimeTheNextTransmission) {
  TempFolder folder;
  const std::string settings = folder.file("station.spwl");
  sparkwheel::testing::writeSettingsFile(
      settings,
      {{slot::KeyPort, "COM3"}, {slot::KeyLine, "RTS"}, {slot::SoundChannel, "LeftTone"}});
  VirtualTimeProgram p(folder);
  ASSERT_TRUE(p.app->start(settings));
  ASSERT_TRUE(p.audio.running());
  ASSERT_TRUE(p.ports.isOpen("COM3"));

  // Before: the dot at weight 1.0, keyed at once with no PTT.
  const KeyEdges before = firstMark(p.send("E"));
  ASSERT_GE(before.keyOff, 0);
  EXPECT_LT(before.pttOn, 0);
  const std::int64_t unit = before.keyOff - before.keyOn;
  ASSERT_GT(unit, 0);

  auto* speedLabel = p.app->form().controlAs<QLabel>(ids::kTransmitSpeedLabel);
  const QString speedBefore = speedLabel->text();
  ASSERT_TRUE(runOptionDialog(p.app->frame(), [](OptionDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Option Set");
    auto* dot = d.controlAs<QComboBox>(id::kDotWeight);
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->currentText(), "1.0");
    dot->setFocus();
    for (int i = 0; i < 4; ++i) QTest::keyClick(dot, Qt::Key_Down);
    EXPECT_EQ(dot->currentText(), "1.5");
    click(d.control(id::kPttLead100));
    EXPECT_TRUE(d.controlAs<QRadioButton>(id::kPttLead100)->isChecked());
    EXPECT_FALSE(d.controlAs<QRadioButton>(id::kPttLeadOff)->isChecked());
    EXPECT_EQ(d.controlAs<QLabel>(id::kWorkingString)->text(), "NMNNN5123CN5001218NNNA");
    click(d.control(id::kOk));
  }));
  EXPECT_EQ(p.app->view().document().slotText(slot::OptionFlags), "NMNNN5123CN5001218NNNA");
  EXPECT_NE(speedLabel->text(), speedBefore);

  // After: PTT up, the first mark one lead later, one and a half units long.
  const KeyEdges after = firstMark(p.send("E"));
  ASSERT_GE(after.pttOn, 0);
  ASSERT_GE(after.keyOff, 0);
  EXPECT_EQ(after.keyOn - after.pttOn, 100);
  EXPECT_EQ(after.keyOff - after.keyOn, (unit * 3 + 1) / 2);
  EXPECT_FALSE(p.ports.level("COM3", SerialLine::Dtr));  // PTT dropped at the end
}

TEST(OptionDialogWidgets, EnterActsAsOkUntilAnOwnDataEditHadTheFocusAndEscAppliesNothing) {
  TempFolder folder;
  const std::string settings = folder.file("station.spwl");
  sparkwheel::testing::writeSettingsFile(settings, {{slot::MyCall, "JA1ABC"}});
  VirtualTimeProgram p(folder);
  ASSERT_TRUE(p.app->start(settings));
  CSparkwheelView& view = p.app->view();

  // No own-data edit has had the focus: Enter is OK.
  ASSERT_TRUE(runOptionDialog(p.app->frame(), [&](OptionDialog& d) {
    EXPECT_FALSE(view.station().receiveShared().receiveEnabled.load());
    EXPECT_EQ(d.controlAs<QLineEdit>(id::kMyCall)->text(), "JA1ABC");
    // The GM hour one up: written when its edit loses the focus to the click on "5NN".
    QWidget* gm = d.control(id::kGmUpDown);
    ASSERT_NE(gm, nullptr);
    gm->setFocus();
    QTest::keyClick(gm, Qt::Key_Up);
    EXPECT_EQ(d.controlAs<QLineEdit>(id::kGmHourEdit)->text(), "1");
    auto* working = d.controlAs<QLabel>(id::kWorkingString);
    EXPECT_EQ(working->text(), "NMNNN1123NN5001218NNNA");
    auto* rst = d.controlAs<QCheckBox>(id::kHisRst5nn);
    EXPECT_TRUE(rst->isChecked());
    click(rst);
    EXPECT_EQ(working->text(), "NMNNN1123NNN011218NNNA");
    QTest::keyClick(rst, Qt::Key_Return);
  }));
  EXPECT_EQ(view.document().slotText(slot::OptionFlags), "NMNNN1123NNN011218NNNA");
  EXPECT_FALSE(view.station().hisRst5nn());
  EXPECT_TRUE(view.station().receiveShared().receiveEnabled.load());

  // Enter in My Call moves on to My Name and keeps the dialog open; Esc then closes it with
  // nothing applied.
  ASSERT_TRUE(runOptionDialog(p.app->frame(), [&](OptionDialog& d) {
    EXPECT_FALSE(d.controlAs<QCheckBox>(id::kHisRst5nn)->isChecked());
    auto* call = d.controlAs<QLineEdit>(id::kMyCall);
    call->setFocus();
    call->selectAll();
    QTest::keyClicks(call, "JA1XYZ");
    QTest::keyClick(call, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), d.control(id::kMyName));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_EQ(view.document().slotText(slot::MyCall), "JA1ABC");
  EXPECT_EQ(view.station().transmitText().ownData().myCall, "JA1ABC");
  EXPECT_TRUE(view.station().receiveShared().receiveEnabled.load());
}

}  // namespace
}  // namespace sparkwheel::app

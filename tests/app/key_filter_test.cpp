// The console's look at the keys of the form: real key events on real widgets reach the
// console once each and before the window's accelerators, a held key repeats its press only,
// F10 is kept from the window; then the whole program, where Shift+F1 sends a macro, Enter
// still breaks the line in the transmit pane and F12 keys the line by hand.
#include "app/key_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/form_widget.h"
#include "app/main_frame.h"
#include "app/support/app_fixture.h"
#include "console/ids.h"
#include "console/sparkwheel_view.h"
#include "platform/memory/memory_audio_capture.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using sparkwheel::testing::AppHarness;
using sparkwheel::testing::TempFolder;
using sparkwheel::testing::writeSettingsFile;

std::string describe(const KeyEvent& e) {
  static const char* kKinds[] = {"down", "up", "sysdown", "sysup"};
  static const char* kKeys[] = {"other", "bs", "del", "enter", "shift", "ctrl", "esc", "pgup",
                                "pgdn",  "dn", "F1",  "F2",    "F3",    "F4",   "F5",  "F6",
                                "F7",    "F8", "F9",  "F10",   "F11",   "F12"};
  return std::string(kKinds[static_cast<int>(e.kind)]) + " " + kKeys[static_cast<int>(e.key)] +
         (e.autoRepeat ? " repeat" : "");
}

// Counts the key events of one key that reach an object.
class KeyWatch final : public QObject {
 public:
  KeyWatch(QObject* watched, int key) : key_(key) { watched->installEventFilter(this); }
  int seen = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type t = event->type();
    if ((t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == key_) {
      ++seen;
    }
    return false;
  }

 private:
  int key_;
};

// --- the filter on a frame, with a console that records ------------------------------------

class FilterOnAFrame : public ::testing::Test {
 protected:
  FilterOnAFrame()
      : frame(new FormWidget(1.0, 1.0)), filter(frame.form(), [this](const KeyEvent& e) {
          log.push_back(describe(e));
          return take(e);
        }) {
    frame.show();
    QApplication::setActiveWindow(&frame);
    edit = frame.form().controlAs<QLineEdit>(ids::kHisNameEdit);
    edit->setFocus();
  }

  MainFrame frame;
  std::vector<std::string> log;
  std::function<bool(const KeyEvent&)> take = [](const KeyEvent&) { return false; };
  KeyFilter filter;
  QLineEdit* edit = nullptr;
};

TEST_F(FilterOnAFrame, EveryPressAndReleaseReachesTheConsoleOnceAndThenTheControl) {
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_A);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_F4, Qt::AltModifier);
  EXPECT_EQ(log,
            (std::vector<std::string>{"down shift", "down F1", "up F1", "up shift", "down other",
                                      "up other", "down enter", "up enter", "sysdown other",
                                      "sysdown F4", "sysup F4", "sysup other"}));
  EXPECT_EQ(edit->text(), "a");
}

TEST_F(FilterOnAFrame, TheConsoleSeesAKeyBeforeTheAccelerators) {
  std::vector<std::string> order;
  frame.setHandler(ids::kFileNew, {[&] { order.push_back("File New"); }, {}});
  frame.updateCommandStates();
  take = [&](const KeyEvent& e) {
    if (e.kind == KeyEvent::Kind::Down && e.key == Key::Other) order.push_back("console");
    return false;
  };
  QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(order, (std::vector<std::string>{"console", "File New"}));
  // A key the console takes is neither an accelerator nor typed.
  order.clear();
  take = [](const KeyEvent& e) { return e.kind != KeyEvent::Kind::Up; };
  QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_B);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(edit->text(), "");
}

TEST_F(FilterOnAFrame, AHeldKeyRepeatsItsPressOnly) {
  // The X server sends a release before every repeated press.
  QTest::simulateEvent(edit, true, Qt::Key_F12, Qt::NoModifier, QString(), false);
  for (int i = 0; i < 2; ++i) {
    QTest::simulateEvent(edit, false, Qt::Key_F12, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(edit, true, Qt::Key_F12, Qt::NoModifier, QString(), true);
  }
  QTest::simulateEvent(edit, false, Qt::Key_F12, Qt::NoModifier, QString(), false);
  EXPECT_EQ(log,
            (std::vector<std::string>{"down F12", "down F12 repeat", "down F12 repeat", "up F12"}));
}

TEST_F(FilterOnAFrame, KeysOfOtherWindowsAreNotTheConsoles) {
  QDialog dialog(&frame);
  auto* field = new QLineEdit(&dialog);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  field->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field);
  QTest::keyClick(field, Qt::Key_F6);
  EXPECT_TRUE(log.empty());
}

// --- the whole program ---------------------------------------------------------------------

class ProgramKeys : public ::testing::Test {
 protected:
  void start(const std::vector<std::pair<int, std::string>>& slots) {
    const std::string path = folder.file("keys.spwl");
    writeSettingsFile(path, slots);
    h = std::make_unique<AppHarness>(folder, audio);
    ASSERT_TRUE(h->app().start(path));
    QApplication::setActiveWindow(&h->app().frame());
    pane = h->app().form().controlAs<QTextEdit>(ids::kTransmitPane);
    pane->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), pane);
  }
  ~ProgramKeys() override {
    if (h) {
      EXPECT_TRUE(h->close());
    }
  }

  TempFolder folder;
  platform::memory::MemoryAudioCapture audio;
  std::unique_ptr<AppHarness> h;
  QTextEdit* pane = nullptr;
};

TEST_F(ProgramKeys, ShiftF1QueuesMacroOneAndEnterStillBreaksTheLine) {
  start({{slot::MacroText1, "cq de <MyCall>"}, {slot::MyCall, "JA1XYZ"}});
  QTest::keyClick(pane, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(pane->toPlainText(), "TX> CQ DE JA1XYZ");
  // Enter from the call field moves to the end of the pane; the pane's own Enter breaks it.
  h->app().form().control(ids::kHisCallEdit)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), pane);
  QTest::keyClick(pane, Qt::Key_Return);
  QTest::keyClicks(pane, "k");
  EXPECT_EQ(pane->toPlainText(), "TX> CQ DE JA1XYZ\nK");
}

// Keys come from the window system as the desktop sends them: to the window, which hands them
// to the control with the focus at that moment. A key that moves the focus is still the
// control's it was pressed in.
TEST_F(ProgramKeys, AKeyThatMovesTheFocusStillReachesTheControlItWasPressedIn) {
  start({});
  QWindow* window = h->app().frame().windowHandle();
  ASSERT_NE(window, nullptr);
  for (char c : {'q', 'r', 'z'}) QTest::keyClick(window, c);
  QWidget* call = h->app().form().control(ids::kHisCallEdit);
  call->setFocus();
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), pane);
  EXPECT_EQ(pane->toPlainText(), "TX> QRZ");
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(pane->toPlainText(), "TX> QRZ\n");
  // F1 from the pane: the call field takes the focus, the pane keeps its text.
  QTest::keyClick(window, Qt::Key_F1);
  EXPECT_EQ(QApplication::focusWidget(), call);
  EXPECT_EQ(pane->toPlainText(), "TX> QRZ\n");
}

TEST_F(ProgramKeys, F10StepsTheSpeedDownAndNeverReachesTheMenuBarOrThePane) {
  start({{slot::TxSpeed, "20"}});
  auto* slider = h->app().form().controlAs<QSlider>(ids::kTransmitSpeedSlider);
  QMenuBar* menuBar = h->app().frame().menuBar();
  KeyWatch atPane(pane, Qt::Key_F10), atFrame(&h->app().frame(), Qt::Key_F10),
      atMenuBar(menuBar, Qt::Key_F10);
  QWindow* window = h->app().frame().windowHandle();
  QTest::keyClick(window, Qt::Key_F10);
  EXPECT_EQ(slider->value(), 19);
  // Shift+F10 sends macro 10 and opens no popup (the toolkit's context-menu key).
  QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(slider->value(), 19);
  EXPECT_EQ(atPane.seen, 0);
  EXPECT_EQ(atFrame.seen, 0);
  EXPECT_EQ(atMenuBar.seen, 0);
  EXPECT_EQ(menuBar->activeAction(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), pane);
}

TEST_F(ProgramKeys, CtrlShowsF4OnTheQthFrameWhileHeld) {
  start({});
  auto* qth = h->app().form().controlAs<QGroupBox>(ids::kHisQthGroup);
  QWindow* window = h->app().frame().windowHandle();
  QTest::keyPress(window, Qt::Key_Control);
  EXPECT_EQ(qth->title(), "HisQTH (F3/4)");
  QTest::keyRelease(window, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(qth->title(), "HisQTH (F3)");
  EXPECT_EQ(h->app().form().controlAs<QGroupBox>(ids::kHisCallGroup)->title(), "HisCall (F1)");
}

TEST_F(ProgramKeys, F12KeysTheLineAndAnyReleaseLiftsIt) {
  start({{slot::KeyPort, "COM3"}, {slot::KeyLine, "RTS"}});
  using platform::memory::SerialLine;
  ASSERT_TRUE(h->serialPorts.isOpen("COM3"));
  QWindow* window = h->app().frame().windowHandle();
  QTest::keyPress(window, Qt::Key_A);
  QTest::keyPress(window, Qt::Key_F12);
  EXPECT_TRUE(h->serialPorts.level("COM3", SerialLine::Rts));
  QTest::keyRelease(window, Qt::Key_A);
  EXPECT_FALSE(h->serialPorts.level("COM3", SerialLine::Rts));
  QTest::keyRelease(window, Qt::Key_F12);
  EXPECT_FALSE(h->serialPorts.level("COM3", SerialLine::Rts));

  // F12 held: the repeats keep the line down, although each comes after a release.
  h->serialPorts.clearEvents();
  QTest::simulateEvent(window, true, Qt::Key_F12, Qt::NoModifier, QString(), false);
  for (int i = 0; i < 3; ++i) {
    QTest::simulateEvent(window, false, Qt::Key_F12, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(window, true, Qt::Key_F12, Qt::NoModifier, QString(), true);
  }
  EXPECT_TRUE(h->serialPorts.level("COM3", SerialLine::Rts));
  int drops = 0;
  for (const auto& e : h->serialPorts.lineEvents()) drops += e.line == SerialLine::Rts && !e.on;
  EXPECT_EQ(drops, 0);
  QTest::simulateEvent(window, false, Qt::Key_F12, Qt::NoModifier, QString(), false);
  EXPECT_FALSE(h->serialPorts.level("COM3", SerialLine::Rts));
}

}  // namespace
}  // namespace sparkwheel::app

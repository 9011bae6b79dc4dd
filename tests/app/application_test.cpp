// The program as a whole on memory backends: start-up with and without a settings file, the
// profile between runs, the frame's fit, files dropped and handed over by a second start,
// and the save prompt at closing.
#include "app/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/form_widget.h"
#include "app/instance_handover.h"
#include "app/main_frame.h"
#include "app/support/app_fixture.h"
#include "console/sparkwheel_view.h"
#include "platform/memory/memory_audio_capture.h"
#include "platform/qt/qt_profile.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using sparkwheel::testing::AppHarness;
using sparkwheel::testing::processEventsUntil;
using sparkwheel::testing::TempFolder;
using sparkwheel::testing::writeSettingsFile;

QString paneText(AppHarness& h, int id) {
  return h.app().form().controlAs<QTextEdit>(id)->toPlainText();
}

class Program : public ::testing::Test {
 protected:
  TempFolder folder;
  platform::memory::MemoryAudioCapture audio;
};

TEST_F(Program, AFirstStartShowsThePromptsAtTheProfilesDefaultsAndKeepsTheLook) {
  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start());
  EXPECT_EQ(paneText(h, 1036), "RX> ");
  EXPECT_EQ(paneText(h, 1037), "TX> ");
  EXPECT_TRUE(h.app().view().oneTimeInitDone());
  EXPECT_EQ(h.app().frame().windowTitle(), "Untitled - Sparkwheel");
  // 10, 10 and 907 x 399: narrower than the form, so the fit leaves it as it is.
  EXPECT_EQ(h.app().frame().pos(), QPoint(10, 10));
  EXPECT_EQ(h.app().frame().size(), QSize(907, 399));
  EXPECT_EQ(h.app().applicationLook(), 210);
  QSettings stored(QString::fromStdString(h.profilePath), QSettings::IniFormat);
  EXPECT_EQ(stored.value("ApplicationLook").toInt(), 210);
  EXPECT_TRUE(h.close());
}

TEST_F(Program, ThePlacementGoesToTheProfileAtClosingAndComesBackNextRun) {
  {
    AppHarness h(folder, audio);
    ASSERT_TRUE(h.app().start());
    h.app().frame().move(40, 55);
    h.app().frame().resize(700, 300);
    EXPECT_TRUE(h.close());
  }
  {
    platform::qt::QtProfile profile(folder.file("config/sparkwheel.conf"));
    EXPECT_EQ(profile.readInt("Sparkwheel_Section", "left", 0), 40);
    EXPECT_EQ(profile.readInt("Sparkwheel_Section", "top", 0), 55);
    EXPECT_EQ(profile.readInt("Sparkwheel_Section", "right", 0), 700);
    EXPECT_EQ(profile.readInt("Sparkwheel_Section", "bottom", 0), 300);
    profile.writeInt("", "ApplicationLook", 215);
  }
  AppHarness next(folder, audio);
  ASSERT_TRUE(next.app().start());
  EXPECT_EQ(next.app().frame().pos(), QPoint(40, 55));
  EXPECT_EQ(next.app().frame().size(), QSize(700, 300));
  EXPECT_EQ(next.app().applicationLook(), 215);
}

TEST_F(Program, AWindowLargerThanTheFormShrinksToItAndIsNeverEnlarged) {
  {
    platform::qt::QtProfile profile(folder.file("config/sparkwheel.conf"));
    profile.writeInt("Sparkwheel_Section", "right", 3000);
    profile.writeInt("Sparkwheel_Section", "bottom", 300);
  }
  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start());
  const QSize size = h.app().frame().size();
  // As wide as the form (it has no frame of its own here), no higher than it was.
  EXPECT_EQ(size.width(), 1085);
  EXPECT_EQ(size.height(), 300);
}

TEST_F(Program, ASettingsFileGivenAtStartIsOpenedAndAppliedAtOnce) {
  const std::string path = folder.file("start.spwl");
  writeSettingsFile(path, {{slot::MyCall, "JA1STA"}, {slot::MacroLabel1, "CQ"}});
  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start(path));
  EXPECT_EQ(h.app().view().document().pathName(), path);
  EXPECT_EQ(h.app().form().controlAs<QLabel>(1005)->text(), "CQ");
  EXPECT_EQ(h.app().documents().recentFiles(), std::vector<std::string>{path});
  // One that cannot be opened ends the program.
  TempFolder other;
  AppHarness bad(other, audio);
  EXPECT_FALSE(bad.app().start(other.file("missing.spwl")));
  EXPECT_FALSE(bad.app().running());
  EXPECT_EQ(bad.dialogs.reports.size(), 1u);
}

TEST_F(Program, DroppedFilesAndTheMenuOpenTheDocumentTheConsoleApplies) {
  const std::string a = folder.file("a.spwl"), b = folder.file("b.spwl");
  writeSettingsFile(a, {{slot::MacroLabel1 + 1, "QRZ?"}});
  writeSettingsFile(b, {{slot::MacroLabel1 + 1, "TU"}});
  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start());
  h.app().frame().onFileDropped(a);
  EXPECT_EQ(h.app().form().controlAs<QLabel>(1006)->text(), "QRZ?");
  h.dialogs.openAnswers = {b};
  EXPECT_TRUE(h.app().frame().runCommand(57601));
  EXPECT_EQ(h.app().form().controlAs<QLabel>(1006)->text(), "TU");
  // The recent file runs from its menu item.
  h.app().frame().updateCommandStates();
  EXPECT_TRUE(h.app().frame().runCommand(57617));
  EXPECT_EQ(h.app().form().controlAs<QLabel>(1006)->text(), "QRZ?");
}

// A second start hands its file to the running program over the window bus: the running
// program's main window is found by its class, opens the file and takes the front.
TEST_F(Program, ASecondStartHandsItsFileToTheRunningProgram) {
  const std::string path = folder.file("handed.spwl");
  writeSettingsFile(path, {{slot::MacroLabel1 + 2, "5NN TU"}});
  platform::posix::WindowBus secondStart(folder.file("bus"));
  EXPECT_EQ(handOverFile(secondStart, path), HandOverResult::NoneRunning);

  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start());
  const platform::WindowHandle window = secondStart.findWindowByClass("hWndSparkwheel");
  EXPECT_NE(window, 0u);
  EXPECT_EQ(secondStart.findWindowByTitle("Untitled - Sparkwheel"), window);
  // The second start waits for the answer while the running program's loop serves the bus.
  std::atomic<HandOverResult> result{HandOverResult::Failed};
  std::thread second([&] { result = handOverFile(secondStart, path); });
  ASSERT_TRUE(processEventsUntil([&] { return h.app().view().document().pathName() == path; }));
  second.join();
  EXPECT_EQ(result, HandOverResult::HandedOver);
  EXPECT_EQ(h.app().form().controlAs<QLabel>(1007)->text(), "5NN TU");
  EXPECT_TRUE(h.close());
  EXPECT_EQ(secondStart.findWindowByClass("hWndSparkwheel"), 0u);
}

TEST_F(Program, TheConsolesMenuCommandsRunAndTickThroughTheFrame) {
  const std::string path = folder.file("port.spwl");
  writeSettingsFile(path, {{slot::KeyPort, "COM3"}, {slot::KeyLine, "DTR"}});
  {
    AppHarness h(folder, audio);
    ASSERT_TRUE(h.app().start(path));
    MainFrame& frame = h.app().frame();
    frame.updateCommandStates();
    EXPECT_TRUE(frame.action(32779)->isChecked());   // COM3
    EXPECT_FALSE(frame.action(32777)->isChecked());  // COM1
    EXPECT_TRUE(frame.action(32787)->isChecked());   // DTR
    EXPECT_FALSE(frame.action(32786)->isChecked());  // RTS
    EXPECT_TRUE(frame.action(32776)->isEnabled());   // Option
    // Receive aids: on with a new console's options, off once chosen.
    EXPECT_TRUE(frame.action(32774)->isChecked());
    EXPECT_TRUE(frame.runCommand(32774));
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(32774)->isChecked());
    EXPECT_FALSE(h.app().view().station().signalChain().receiveAids());
  }
  // Help: a document that is there opens with the desktop's viewer; one that is not says so.
  std::filesystem::create_directories(folder.path / "help");
  std::ofstream(folder.file("help/readme.html")) << "<p>readme</p>";
  AppHarness withHelp(folder, audio);
  ASSERT_TRUE(withHelp.app().start());
  EXPECT_TRUE(withHelp.app().frame().runCommand(32808));
  EXPECT_EQ(withHelp.shell.documents, std::vector<std::string>{folder.file("help/readme.html")});
  EXPECT_TRUE(withHelp.app().frame().runCommand(32809));
  EXPECT_EQ(withHelp.messages.texts(),
            std::vector<std::string>{"Instruction Manualを開くことが出来ません"});
}

// A click on the level display is the form's: it goes through the display widget to the
// console, which sets the threshold at that height. The keyboard focus stays in the transmit
// pane, so the operator's typing after the click is still keyed.
TEST_F(Program, AClickOnTheLevelDisplayReachesTheConsole) {
  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start());
  QApplication::setActiveWindow(&h.app().frame());
  QWidget* pane = h.app().form().control(1037);
  pane->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), pane);
  QWidget* level = h.app().form().control(1038);
  // Form point (250, 100): -((100 - 33) * 90 / 94) = -64 dB.
  QTest::mouseClick(level, Qt::LeftButton, Qt::NoModifier,
                    level->mapFrom(&h.app().form(), QPoint(250, 100)));
  EXPECT_EQ(h.app().form().controlAs<QLabel>(1042)->text(), "Threshold -64db");
  EXPECT_EQ(QApplication::focusWidget(), pane);
}

// A running program that does not answer is not waited for without end: the second start
// goes on by itself. A message that is no hand-over opens nothing.
TEST_F(Program, AHandOverIsBoundedAndOnlyAHandOverOpensAFile) {
  platform::posix::WindowBus running(folder.file("bus"));
  ASSERT_NE(running.createWindow("hWndSparkwheel", "Sparkwheel",
                                 [](platform::WindowHandle, const platform::WindowMessage&) {
                                   return platform::LResult{1};
                                 }),
            0u);
  platform::posix::WindowBus second(folder.file("bus"));
  EXPECT_EQ(handOverFile(second, folder.file("x.spwl"), std::chrono::milliseconds(200)),
            HandOverResult::Failed);

  TempFolder other;
  AppHarness h(other, audio);
  ASSERT_TRUE(h.app().start());
  platform::posix::WindowBus client(other.file("bus"));
  const platform::WindowHandle window = client.findWindowByClass("hWndSparkwheel");
  ASSERT_NE(window, 0u);
  platform::WindowMessage wrongTag;
  wrongTag.message = platform::kWmCopyData;
  wrongTag.copyData = platform::CopyData{1, {'/', 'x'}};
  std::optional<platform::LResult> answer;
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    answer = client.send(window, wrongTag);
    answered = true;
  });
  ASSERT_TRUE(processEventsUntil([&] { return answered.load(); }));
  sender.join();
  EXPECT_EQ(answer, std::optional<platform::LResult>(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(h.app().view().document().pathName(), "");
  EXPECT_TRUE(h.dialogs.reports.empty());
}

// A program ended without its window's close (its event loop gone) still shuts the console
// down first; the window's focus moving as it goes reaches no console.
TEST_F(Program, EndingWithTheFocusInAFieldShutsDownInOrder) {
  auto h = std::make_unique<AppHarness>(folder, audio);
  ASSERT_TRUE(h->app().start());
  QApplication::setActiveWindow(&h->app().frame());
  h->app().form().control(1030)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), h->app().form().control(1030));
  h.reset();
  SUCCEED();
}

TEST_F(Program, ClosingAModifiedDocumentAsksAndCancelKeepsTheWindow) {
  const std::string path = folder.file("mod.spwl");
  writeSettingsFile(path, {});
  AppHarness h(folder, audio);
  ASSERT_TRUE(h.app().start(path));
  h.app().view().document().StoreSetting(slot::MyCall, std::string_view("JA1MOD"));
  ASSERT_TRUE(h.app().view().document().isModified());
  h.dialogs.saveQuestions = {SaveAnswer::Cancel};
  EXPECT_FALSE(h.close());
  EXPECT_TRUE(h.app().running());
  h.dialogs.saveQuestions = {SaveAnswer::Yes};
  EXPECT_TRUE(h.close());
  CSparkwheelDoc check(h.codePage);
  ASSERT_TRUE(check.load(path).opened());
  EXPECT_EQ(check.slotText(slot::MyCall), "JA1MOD");
}

}  // namespace
}  // namespace sparkwheel::app

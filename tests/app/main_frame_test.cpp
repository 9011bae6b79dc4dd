// The main frame: its menus with their command ids and check marks, the accelerators, the
// toolbar, the status bar, the Edit popup's commands on the focused control, the recent
// files, dropped files and the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include "app/about_box.h"
#include "app/form_widget.h"
#include "app/main_frame.h"
#include "app/support/app_fixture.h"

namespace sparkwheel::app {
namespace {

// One entry the menus must hold. Titles and texts are compared exactly, so the ampersands, the tab
// and the shortcut text after it count. findMenu compares a menu's own title alone, so an item of
// a sub-menu is listed under that title, as with "Comm(&C)".
struct MenuItem {
  const char* menu;  // "File", or "Initial Setting/Comm(&C)" for a sub-menu
  const char* text;
  int id;
  bool checkable;
};

// Samples, not a full listing: an item of the frame that is absent here goes unnoticed. The COM
// ids do not follow one offset: COM1 to COM8 span 32777 to 32784 and COM9 to COM15 span 32795 to
// 32801, with 32785 to 32787 used for other commands. Hence the rows at both ends of each range.
const MenuItem kMenu[] = {
    {"&File", "&Open...\tCtrl+O", 57601, false},
    {"&File", "&Save\tCtrl+S", 57603, false},
    {"&File", "Save &As...", 57604, false},
    {"&File", "E&xit", 57665, false},
    {"&Sound", "&Right side(R)", 32771, true},
    {"&Sound", "&LeftSide(L)", 32772, true},
    {"&Sound", "&Input Vol.(I)", 32773, false},
    {"&Sound", "Receive &aids", 32774, true},
    {"Comm(&C)", "COM1", 32777, true},
    {"Comm(&C)", "COM8", 32784, true},
    {"Comm(&C)", "COM9", 32795, true},
    {"Comm(&C)", "COM15", 32801, true},
    {"Comm(&C)", "KYROLINK", 32785, true},
    {"Key Ctrl(&K)", "RTS", 32786, true},
    {"Key Ctrl(&K)", "DTR", 32787, true},
    {"&Initial Setting", "Option(&P)", 32776, false},
    {"&Help", "&About Sparkwheel...", 57664, false},
    {"&Help", "&Readme(R)", 32808, false},
    {"&Help", "&Instruction Manual(H)", 32809, false},
    {"Edit", "Cu&t\tCtrl+X", 57635, false},
    {"Edit", "&Copy\tCtrl+C", 57634, false},
    {"Edit", "&Paste\tCtrl+V", 57637, false},
};

// The Edit popup is fetched from the frame because it is not among the menu bar's titles. The
// others are searched recursively under the menu bar, which also reaches sub-menus. Gives nullptr
// when no title matches, so callers must check.
QMenu* findMenu(MainFrame& frame, const QString& title) {
  if (title == "Edit") return &frame.editMenu();
  for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>()) {
    if (menu->title() == title) return menu;
  }
  return nullptr;
}

class Frame : public ::testing::Test {
 protected:
  Frame() : frame(new FormWidget(1.0, 1.0)) {
    frame.show();
    // The window the operator works in: focus and accelerators go to the active window.
    QApplication::setActiveWindow(&frame);
  }
  MainFrame frame;
  // Command ids in the order their handlers ran; a test compares the whole list, so an extra run
  // or a wrong order fails too.
  std::vector<int> ran;
  // A handler that records its runs; `state` may disable or tick it.
  void handle(int id, std::function<CommandState()> state = {}) {
    // With an empty `state` the command counts as enabled once updateCommandStates has run.
    frame.setHandler(id, {[this, id] { ran.push_back(id); }, std::move(state)});
  }
};

TEST_F(Frame, MenusCarryEveryCommandIdWithItsText) {
  for (const MenuItem& item : kMenu) {
    SCOPED_TRACE(item.text);
    QMenu* menu = findMenu(frame, item.menu);
    ASSERT_NE(menu, nullptr) << item.menu;
    QAction* found = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == QString::fromUtf8(item.text)) found = a;
    }
    // Must be an ASSERT: the next lines dereference `found`.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data().toInt(), item.id);
    EXPECT_EQ(found->isCheckable(), item.checkable);
  }
  // The menus in their order; File has no New item (Ctrl+N and the toolbar give it).
  QStringList titles;
  for (QAction* a : frame.menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, QStringList({"&File", "&Sound", "&Initial Setting", "&Help"}));
  // The loop above has already asserted that "&File" exists, so the result is used without a null
  // check.
  for (QAction* a : findMenu(frame, "&File")->actions()) EXPECT_NE(a->data().toInt(), 57600);
}

TEST_F(Frame, CommandsWithoutHandlerAreDisabledAndTicksFollowTheirState) {
  // Captured by reference: changing it later reaches the tick only through the next
  // updateCommandStates.
  bool right = false;
  handle(32771, [&] { return CommandState{true, right}; });
  handle(32772, [&] { return CommandState{false, false}; });
  frame.updateCommandStates();
  EXPECT_TRUE(frame.action(32771)->isEnabled());
  EXPECT_FALSE(frame.action(32771)->isChecked());
  EXPECT_FALSE(frame.action(32772)->isEnabled());
  EXPECT_FALSE(frame.action(32776)->isEnabled());  // Option: nobody handles it yet
  right = true;
  frame.updateCommandStates();
  EXPECT_TRUE(frame.action(32771)->isChecked());
  // A disabled command does not run, whoever asks.
  EXPECT_TRUE(frame.runCommand(32771));
  // Two ways to be refused: 32772 has a handler whose state says disabled, 57607 has no handler at
  // all. Both return false and leave `ran` untouched.
  EXPECT_FALSE(frame.runCommand(32772));
  EXPECT_FALSE(frame.runCommand(57607));
  EXPECT_EQ(ran, std::vector<int>{32771});
}

TEST_F(Frame, AcceleratorsRunTheirCommands) {
  for (int id : {57600, 57601, 57603}) handle(id);
  // Needed before the keys: Qt does not fire the shortcut of a disabled action, and this call
  // brings the enabled states in line with the handlers just set.
  frame.updateCommandStates();
  frame.activateWindow();
  QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ran, (std::vector<int>{57600, 57601, 57603}));
  const struct {
    int id;
    QStringList keys;
  } edit[] = {{57643, {"Ctrl+Z", "Alt+Backspace"}},
              {57635, {"Ctrl+X", "Shift+Del"}},
              {57634, {"Ctrl+C", "Ctrl+Ins"}},
              {57637, {"Ctrl+V", "Shift+Ins"}},
              {57680, {"F6"}},
              {57681, {"Shift+F6"}}};
  for (const auto& e : edit) {
    QStringList keys;
    // One id may stand for several actions, so the shortcuts of all of them are collected.
    for (QAction* a : frame.actions(e.id)) {
      for (const QKeySequence& k : a->shortcuts()) keys << k.toString();
    }
    EXPECT_EQ(keys, e.keys) << e.id;
  }
}

TEST_F(Frame, ToolbarStatusBarAndAboutBox) {
  handle(57600);
  // An empty run function with no state is enough to make the command available.
  frame.setHandler(57664, {[] {}, {}});
  frame.updateCommandStates();
  EXPECT_EQ(frame.toolBar().windowTitle(), "Standard");
  std::vector<int> ids;
  for (QAction* a : frame.toolBar().actions()) {
    // A separator is written as 0, so the list checks the grouping of the buttons as well as their
    // order.
    ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
  }
  EXPECT_EQ(ids, (std::vector<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57664}));
  // Searches the toolbar's own actions, so the checks below concern what the toolbar shows.
  const auto toolbarAction = [&](int id) {
    for (QAction* a : frame.toolBar().actions()) {
      if (a->data().toInt() == id) return a;
    }
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    return static_cast<QAction*>(nullptr);
  };
  EXPECT_TRUE(toolbarAction(57600)->isEnabled());
  EXPECT_FALSE(toolbarAction(57607)->isEnabled());  // Print: no handler
  EXPECT_EQ(frame.statusMessage().text(), "Ready");
  QStringList panes;
  for (int i = 0; i < 3; ++i) panes << frame.indicator(i).text();
  EXPECT_EQ(panes, QStringList({"CAP", "NUM", "SCRL"}));

  // The program's icon is compiled in: the window and the about box show it.
  EXPECT_FALSE(programIcon().pixmap(32, 32).isNull());
  AboutBox about(&frame);
  EXPECT_EQ(about.windowTitle(), "About Sparkwheel");
  QStringList texts;
  for (QLabel* l : about.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Sparkwheel, Version 16.0.0"));
  EXPECT_TRUE(texts.contains(AboutBox::kSecondLine));
}

TEST_F(Frame, EditCommandsActOnTheFocusedControl) {
  auto* name = frame.form().controlAs<QLineEdit>(1030);
  auto* qth = frame.form().controlAs<QLineEdit>(1031);
  name->setText("Taro");
  name->setFocus();
  name->selectAll();
  // Called after the focus and selection are set, because the edit commands' states depend on the
  // focused control.
  frame.updateCommandStates();
  EXPECT_TRUE(frame.action(57634)->isEnabled());
  // No handler is registered in this test: the frame itself carries the edit commands out on
  // whichever control has the focus.
  EXPECT_TRUE(frame.runCommand(57634));  // Copy
  EXPECT_EQ(QApplication::clipboard()->text(), "Taro");
  EXPECT_TRUE(frame.runCommand(57635));  // Cut
  EXPECT_EQ(name->text(), "");
  // Moving the focus is what redirects Paste; the clipboard still holds "Taro", which Cut put
  // there again.
  qth->setFocus();
  EXPECT_TRUE(frame.runCommand(57637));  // Paste
  EXPECT_EQ(qth->text(), "Taro");
  // Undo goes to the same field and takes back the paste, leaving it empty as before.
  EXPECT_TRUE(frame.runCommand(57643));  // Undo
  EXPECT_EQ(qth->text(), "");
  // The read-only receive pane copies but neither cuts nor takes a paste.
  auto* receive = frame.form().controlAs<QTextEdit>(1036);
  receive->setPlainText("RX> CQ");
  receive->setFocus();
  // Text is selected so that a disabled Cut can only come from the pane being read-only, while
  // Copy stays available.
  receive->selectAll();
  frame.updateCommandStates();
  EXPECT_TRUE(frame.action(57634)->isEnabled());
  EXPECT_FALSE(frame.action(57635)->isEnabled());
  EXPECT_FALSE(frame.action(57637)->isEnabled());
}

TEST_F(Frame, RecentFilesAreMenuItemsInOrder) {
  // The texts of the visible entries among the four ids 57616 to 57619; unused entries are hidden,
  // so they are left out.
  const auto visibleRecent = [&] {
    QStringList texts;
    for (int i = 0; i < 4; ++i) {
      if (frame.action(57616 + i)->isVisible()) texts << frame.action(57616 + i)->text();
    }
    return texts;
  };
  EXPECT_TRUE(visibleRecent().isEmpty());
  frame.setRecentFiles({"/a/one.spwl", "/b/two.spwl"});
  EXPECT_EQ(visibleRecent(), QStringList({"&1 /a/one.spwl", "&2 /b/two.spwl"}));
  // The id is 57616 plus the file's index from zero, so 57617 is the second file, shown with "&2".
  handle(57617);
  // Without an enabled action, trigger() would do nothing and `ran` would stay empty.
  frame.updateCommandStates();
  frame.action(57617)->trigger();
  EXPECT_EQ(ran, std::vector<int>{57617});
}

TEST_F(Frame, AFileDroppedOnTheWindowIsHandedOn) {
  std::vector<std::string> dropped;
  frame.onFileDropped = [&](const std::string& path) { dropped.push_back(path); };
  QMimeData data;
  // The web address comes first on purpose: it must be passed over, not end the search for a local
  // file.
  data.setUrls({QUrl("https://example.org/x.spwl"), QUrl::fromLocalFile("/tmp/s1.spwl"),
                QUrl::fromLocalFile("/tmp/s2.spwl")});
  // The events are built and sent by hand, so no real drag is needed. The enter event has to be
  // accepted, since Qt delivers a drop only to a widget that accepted the drag.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &drop);
  // Of three URLs one path arrives: the web address is skipped, s1 is the first local file, and s2
  // is ignored.
  EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/s1.spwl"});
}

}  // namespace
}  // namespace sparkwheel::app

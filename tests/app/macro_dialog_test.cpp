// The macro editor's dialog as widgets, and the macro labels in the running program: a right
// click on a label opens the editor, what the operator types there is stored, and the next
// Shift+F-key or click on the label sends it; a mouse resting on a label previews it in the
// status bar.
#include "app/macro_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "app/form_layout.h"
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
using sparkwheel::testing::processEventsUntil;
using sparkwheel::testing::TempFolder;
using sparkwheel::testing::writeSettingsFile;

template <typename W>
W* controlOf(const MacroDialog& dialog, int id) {
  auto* w = qobject_cast<W*>(dialog.control(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

CMacro editorFor(std::string text, std::string colourText = "0") {
  CMacro editor;
  editor.text = std::move(text);
  editor.caption = "macro3";
  editor.title = CMacro::titleOf(3);
  editor.colourText = std::move(colourText);
  return editor;
}

QColor captionColourOf(const MacroDialog& dialog) {
  return controlOf<QLineEdit>(dialog, macro_ids::kCaption)->palette().color(QPalette::Text);
}

TEST(MacroDialogWidgets, EveryControlStandsAtItsPlaceScaledAsTheForm) {
  struct Place {
    int id;
    DialogRect rect;
  };
  const Place places[] = {{macro_ids::kTitle, {7, 7, 49, 11}},
                          {macro_ids::kPlaceholderList, {72, 17, 73, 12}},
                          {macro_ids::kSpeedTagList, {197, 17, 61, 12}},
                          {macro_ids::kText, {7, 31, 304, 62}},
                          {macro_ids::kCaptionButton, {47, 99, 37, 13}},
                          {macro_ids::kCaption, {88, 99, 58, 13}},
                          {macro_ids::kColourText, {180, 102, 6, 11}},
                          {macro_ids::kOk, {206, 101, 50, 14}},
                          {macro_ids::kCancel, {261, 101, 50, 14}}};
  for (const double scale : {1.0, 1.5}) {
    CMacro editor = editorFor("CQ");
    MacroDialog dialog(editor, scale, scale);
    for (const Place& p : places) {
      const PixelRect r = toPixels(p.rect, scale, scale);
      EXPECT_EQ(dialog.control(p.id)->geometry(), QRect(r.left, r.top, r.width(), r.height()))
          << p.id << " at " << scale;
    }
    const PixelRect size = toPixels({0, 0, 318, 121}, scale, scale);
    EXPECT_EQ(dialog.size(), QSize(size.width(), size.height()));
  }
  CMacro editor = editorFor("CQ");
  MacroDialog dialog(editor, 1.0, 1.0);
  EXPECT_EQ(dialog.windowTitle(), "Edit macro");
  EXPECT_EQ(controlOf<QLabel>(dialog, macro_ids::kTitle)->text(), "Edit Macro3");
  EXPECT_EQ(controlOf<QPushButton>(dialog, macro_ids::kCancel)->text(), "キャンセル");
  EXPECT_TRUE(controlOf<QPushButton>(dialog, macro_ids::kOk)->isDefault());
  EXPECT_TRUE(controlOf<QLineEdit>(dialog, macro_ids::kColourText)->isHidden());
  EXPECT_TRUE(controlOf<QComboBox>(dialog, macro_ids::kPlaceholderList)->isEditable());
  EXPECT_EQ(controlOf<QComboBox>(dialog, macro_ids::kSpeedTagList)->currentText(), " <+3 Up>");
  // A face of fixed pitch stands in for the one the dialog was drawn with.
  EXPECT_TRUE(QFontInfo(dialog.font()).fixedPitch())
      << QFontInfo(dialog.font()).family().toStdString();
}

TEST(MacroDialogWidgets, CaptionPaintsTheCaptionAndAListItemGoesInAtTheCaret) {
  CMacro editor = editorFor("CQ de ", "4");
  MacroDialog dialog(editor, 1.0, 1.0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(captionColourOf(dialog), QColor(255, 0, 0));
  auto* text = controlOf<QPlainTextEdit>(dialog, macro_ids::kText);
  EXPECT_EQ(QApplication::focusWidget(), text);

  QTest::mouseClick(controlOf<QPushButton>(dialog, macro_ids::kCaptionButton), Qt::LeftButton);
  EXPECT_EQ(captionColourOf(dialog), QColor(255, 0, 255));
  QTest::mouseClick(controlOf<QPushButton>(dialog, macro_ids::kCaptionButton), Qt::LeftButton);
  EXPECT_EQ(captionColourOf(dialog), QColor(0, 0, 0));
  EXPECT_EQ(controlOf<QLineEdit>(dialog, macro_ids::kColourText)->text(), "0");

  // The caret at the end of the text, then the list's next item chosen from the keyboard.
  text->moveCursor(QTextCursor::End);
  auto* list = controlOf<QComboBox>(dialog, macro_ids::kPlaceholderList);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(text->toPlainText(), "CQ de <HisCall>");
  EXPECT_EQ(QApplication::focusWidget(), text);
}

// Only an item chosen from a list goes into the text: leaving a list's edit, opening its
// drop-down and closing it unchosen, or Enter in it (the dialog's OK) put nothing in.
TEST(MacroDialogWidgets, AListPutsInOnlyTheItemChosen) {
  for (const int id : {macro_ids::kPlaceholderList, macro_ids::kSpeedTagList}) {
    CMacro editor = editorFor("CQ");
    MacroDialog dialog(editor, 1.0, 1.0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* text = controlOf<QPlainTextEdit>(dialog, macro_ids::kText);
    auto* list = controlOf<QComboBox>(dialog, id);
    list->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return list->hasFocus(); }));
    text->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return text->hasFocus(); }));
    EXPECT_EQ(text->toPlainText().toStdString(), "CQ") << id;

    list->setFocus();
    list->showPopup();
    ASSERT_TRUE(processEventsUntil([&] { return list->view()->isVisible(); }));
    list->hidePopup();
    text->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return text->hasFocus(); }));
    EXPECT_EQ(text->toPlainText().toStdString(), "CQ") << id;

    list->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return list->hasFocus(); }));
    QTest::keyClick(list->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << id;
    EXPECT_EQ(editor.text, "CQ") << id;
  }
  // Chosen with the mouse from the drop-down, the item goes in at the caret.
  CMacro editor = editorFor("CQ");
  MacroDialog dialog(editor, 1.0, 1.0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* text = controlOf<QPlainTextEdit>(dialog, macro_ids::kText);
  text->moveCursor(QTextCursor::End);
  auto* list = controlOf<QComboBox>(dialog, macro_ids::kSpeedTagList);
  list->setFocus();
  list->showPopup();
  QAbstractItemView* items = list->view();
  ASSERT_TRUE(processEventsUntil([&] { return items->isVisible(); }));
  const QRect row = items->visualRect(items->model()->index(4, 0));
  QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(processEventsUntil([&] { return !items->isVisible(); }));
  EXPECT_EQ(text->toPlainText().toStdString(), "CQ<-1 Down>");
}

TEST(MacroDialogWidgets, LineBreaksComeBackAsTheyWentIn) {
  CMacro editor = editorFor("CQ CQ\r\nDE JA1STA");
  MacroDialog dialog(editor, 1.0, 1.0);
  EXPECT_EQ(controlOf<QPlainTextEdit>(dialog, macro_ids::kText)->toPlainText(), "CQ CQ\nDE JA1STA");
  QTest::mouseClick(controlOf<QPushButton>(dialog, macro_ids::kOk), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(editor.text, "CQ CQ\r\nDE JA1STA");
}

TEST(MacroDialogWidgets, EnterInTheTextIsOkAndCtrlEnterBreaksTheLine) {
  CMacro editor = editorFor("CQ");
  MacroDialog dialog(editor, 1.0, 1.0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* text = controlOf<QPlainTextEdit>(dialog, macro_ids::kText);
  text->moveCursor(QTextCursor::End);
  QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(text, "K");
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(editor.text, "CQ\r\nK");
}

// --- in the running program ----------------------------------------------------------------

// Acts on the macro editor once it is up (it runs modally inside the click that opened it).
class WhenEditorOpens {
 public:
  explicit WhenEditorOpens(std::function<void(MacroDialog&)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = dynamic_cast<MacroDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      timer_.stop();
      ++opened;
      act_(*dialog);
    });
    timer_.start();
  }
  int opened = 0;

 private:
  std::function<void(MacroDialog&)> act_;
  QTimer timer_;
};

class MacroLabelsRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.file("macros.spwl");
    writeSettingsFile(path, {{slot::MacroText1 + 2, "QRZ?"},
                             {slot::MacroColour1 + 2, "4"},
                             {slot::MacroText1 + 11, "CQ"}});
    h = std::make_unique<AppHarness>(folder, audio);
    ASSERT_TRUE(h->app().start(path));
    // Room for the whole form: no scroll bar over the labels.
    h->app().frame().resize(1300, 700);
    h->app().frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h->app().frame()));
  }
  void TearDown() override {
    if (!h) return;
    h->app().frame().editMenu().hide();
    h->close();
  }
  FormWidget& form() { return h->app().form(); }
  QWindow* window() { return h->app().frame().windowHandle(); }
  // The middle of macro label k, in the window's pixels: where the operator points.
  QPoint onLabel(int k) {
    QWidget* label = form().control(ids::kFirstMacroLabel + k - 1);
    return label->mapTo(&h->app().frame(), label->rect().center());
  }
  QString pane() { return form().controlAs<QTextEdit>(ids::kTransmitPane)->toPlainText(); }

  TempFolder folder;
  platform::memory::MemoryAudioCapture audio;
  std::string path;
  std::unique_ptr<AppHarness> h;
};

TEST_F(MacroLabelsRunning, TheEditorStoresTheMacroThatTheNextClickSends) {
  WhenEditorOpens editor([](MacroDialog& d) {
    auto* text = controlOf<QPlainTextEdit>(d, macro_ids::kText);
    text->selectAll();
    QTest::keyClicks(text, "tu <");
    // Typed tags are taken as they are; the list inserts them too.
    QTest::keyClicks(text, "HisCall> 5nn");
    QTest::keyClicks(controlOf<QLineEdit>(d, macro_ids::kCaption), "!");
    QTest::mouseClick(controlOf<QPushButton>(d, macro_ids::kOk), Qt::LeftButton);
  });
  // The editor hands the focus to the transmit pane, from wherever it was.
  form().control(ids::kHisNameEdit)->setFocus();
  QTest::mouseClick(window(), Qt::RightButton, {}, onLabel(3));
  ASSERT_TRUE(processEventsUntil([&] { return editor.opened == 1; }));
  ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
  h->app().frame().editMenu().hide();

  CSparkwheelView& view = h->app().view();
  EXPECT_EQ(view.document().slotText(slot::MacroText1 + 2), "tu <HisCall> 5nn");
  EXPECT_EQ(view.document().slotText(slot::MacroLabel1 + 2), "macro3!");
  EXPECT_EQ(form().controlAs<QLabel>(ids::kFirstMacroLabel + 2)->text(), "macro3!");
  EXPECT_TRUE(form().control(ids::kFirstMacroLabel + 2)->isEnabled());
  // The desktop gives the main window back its activation when the dialog goes; the
  // offscreen platform leaves that to the program.
  h->app().frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h->app().frame()));
  EXPECT_EQ(QApplication::focusWidget(), form().control(ids::kTransmitPane));

  // The next Shift+F3 sends it, with the call as it stands then; so does a click.
  form().controlAs<QLineEdit>(ids::kHisCallEdit)->setText("JA1XYZ");
  QTest::keyClick(form().control(ids::kTransmitPane), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(pane(), "TX> TU JA1XYZ 5NN");
  QTest::mousePress(window(), Qt::LeftButton, {}, onLabel(3));
  QWidget* label = form().control(ids::kFirstMacroLabel + 2);
  EXPECT_FALSE(label->isEnabled());
  // Greyed as a disabled text is, not in its own colour.
  EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_NE(label->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(255, 0, 0));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, onLabel(3));
  EXPECT_TRUE(form().control(ids::kFirstMacroLabel + 2)->isEnabled());
  EXPECT_EQ(pane(), "TX> TU JA1XYZ 5NNTU JA1XYZ 5NN");
  h->dialogs.saveQuestions.push_back(SaveAnswer::No);
}

TEST_F(MacroLabelsRunning, CancelStoresNothing) {
  WhenEditorOpens editor([](MacroDialog& d) {
    QTest::keyClicks(controlOf<QPlainTextEdit>(d, macro_ids::kText), "changed");
    QTest::mouseClick(controlOf<QPushButton>(d, macro_ids::kCaptionButton), Qt::LeftButton);
    QTest::mouseClick(controlOf<QPushButton>(d, macro_ids::kCancel), Qt::LeftButton);
  });
  QTest::mouseClick(window(), Qt::RightButton, {}, onLabel(3));
  ASSERT_TRUE(processEventsUntil([&] { return editor.opened == 1; }));
  EXPECT_EQ(h->app().view().document().slotText(slot::MacroText1 + 2), "QRZ?");
  EXPECT_EQ(h->app().view().document().slotText(slot::MacroColour1 + 2), "4");
  EXPECT_FALSE(h->app().view().document().isModified());
}

TEST_F(MacroLabelsRunning, ARestingMouseOnALabelPreviewsItInTheStatusBar) {
  QLabel& status = h->app().frame().statusMessage();
  const CSparkwheelView& view = h->app().view();
  const QPoint gap = form().mapTo(&h->app().frame(), QPoint(112, 320));
  // From somewhere else: a move to where the pointer already is reports nothing.
  QTest::mouseMove(window(), gap - QPoint(30, 30));
  QTest::mouseMove(window(), onLabel(3));
  // The hover report comes once the mouse has rested; the next move shows the preview.
  ASSERT_TRUE(processEventsUntil([&] { return view.macroLabels().hoverActive(); }));
  QTest::mouseMove(window(), onLabel(3) + QPoint(1, 0));
  EXPECT_EQ(status.text(), "macro3(Shift+F3)>> QRZ?");
  QTest::mouseMove(window(), onLabel(12));
  EXPECT_EQ(status.text(), "Auto CQ(Shift+F12)>> CQ");
  // The form itself, in the gap between the first two labels.
  QTest::mouseMove(window(), gap);
  EXPECT_EQ(status.text(), "Ready");
}

}  // namespace
}  // namespace sparkwheel::app

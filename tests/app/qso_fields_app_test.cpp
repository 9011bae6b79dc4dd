// The QSO fields in the running program, with real clicks: a word clicked in the receive pane
// goes into the his-call field clicked next, a selection into the name field through the
// hidden transfer field and the clipboard, the pane holds decoded text while it has the
// focus, and a call entered (typed, or put there by the program) resets the report and ends
// Auto CQ.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include "app/application.h"
#include "app/form_widget.h"
#include "app/main_frame.h"
#include "app/support/app_fixture.h"
#include "console/ids.h"
#include "console/sparkwheel_view.h"
#include "platform/memory/memory_audio_capture.h"

namespace sparkwheel::app {
namespace {

using sparkwheel::testing::AppHarness;
using sparkwheel::testing::TempFolder;

class QsoFieldsProgram : public ::testing::Test {
 protected:
  QsoFieldsProgram() : h(folder, audio) {
    EXPECT_TRUE(h.app().start());
    // Focus follows clicks only in the active window.
    QApplication::setActiveWindow(&h.app().frame());
    pane = form().controlAs<QTextEdit>(ids::kReceivePane);
    call = form().controlAs<QLineEdit>(ids::kHisCallEdit);
    name = form().controlAs<QLineEdit>(ids::kHisNameEdit);
  }
  ~QsoFieldsProgram() override { EXPECT_TRUE(h.close()); }

  FormWidget& form() { return h.app().form(); }
  CSparkwheelView& view() { return h.app().view(); }
  // Text as the decoder hands it over: characters and word spaces.
  void decode(std::string_view words) {
    ReceivedText& rx = view().station().receivedText();
    std::size_t start = 0;
    while (start <= words.size()) {
      const std::size_t space = std::min(words.find(' ', start), words.size());
      if (space > start) rx.appendReceivedText(words.substr(start, space - start));
      if (space < words.size()) rx.appendWordSpace();
      start = space + 1;
    }
  }
  // A click with the mouse on the character at a position of the receive pane's text.
  void clickPaneAt(int position) {
    QTextCursor cursor(pane->document());
    cursor.setPosition(position);
    const QRect at = pane->cursorRect(cursor);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, at.center() + QPoint(2, 0));
  }
  int positionOf(const QString& word) {
    return static_cast<int>(pane->toPlainText().indexOf(word));
  }

  TempFolder folder;
  platform::memory::MemoryAudioCapture audio;
  AppHarness h;
  QTextEdit* pane = nullptr;
  QLineEdit* call = nullptr;
  QLineEdit* name = nullptr;
};

TEST_F(QsoFieldsProgram, AWordClickedInTheReceivePaneGoesIntoTheCallFieldClickedNext) {
  decode("CQ CQ DE JA1ABC K");
  ASSERT_EQ(pane->toPlainText(), "RX> CQ CQ DE JA1ABC K");
  clickPaneAt(positionOf("JA1ABC") + 2);
  ASSERT_EQ(QApplication::focusWidget(), pane);
  QTest::mouseClick(call, Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), call);
  EXPECT_EQ(call->text(), "JA1ABC");
  EXPECT_EQ(view().qsoFields().pendingWord(), "");
  // The pane's caret went back to the end for the decoder.
  EXPECT_EQ(pane->textCursor().position(), pane->toPlainText().size());
}

TEST_F(QsoFieldsProgram, ASelectionGoesIntoTheNameFieldWithoutSpacesAndEmptiesTheClipboard) {
  h.clipboard.setText("copied before");
  decode("OP TARO SAN");
  clickPaneAt(positionOf("TARO"));
  QTextCursor selection = pane->textCursor();
  selection.setPosition(positionOf("TARO"));
  selection.setPosition(positionOf("SAN") + 3, QTextCursor::KeepAnchor);
  pane->setTextCursor(selection);
  QTest::mouseClick(name, Qt::LeftButton);
  EXPECT_EQ(name->text(), "TAROSAN");
  EXPECT_EQ(form().controlAs<QLineEdit>(ids::kTransferEdit)->text(), "");
  EXPECT_EQ(h.clipboard.text(), "");
}

// The Edit popup takes no focus from the pane: its Copy finds the selection where it was,
// and only the click into a field afterwards takes it.
TEST_F(QsoFieldsProgram, TheEditPopupLeavesTheReceivePanesSelectionToItsCopy) {
  decode("DE JA1ABC K");
  clickPaneAt(positionOf("JA1ABC"));
  QTextCursor selection = pane->textCursor();
  selection.setPosition(positionOf("JA1ABC"));
  selection.setPosition(positionOf("JA1ABC") + 6, QTextCursor::KeepAnchor);
  pane->setTextCursor(selection);
  MainFrame& frame = h.app().frame();
  frame.showEditMenu(pane->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(
      sparkwheel::testing::processEventsUntil([&] { return frame.editMenu().isVisible(); }));
  EXPECT_EQ(form().controlAs<QLineEdit>(ids::kTransferEdit)->text(), "");
  EXPECT_EQ(pane->textCursor().selectedText(), "JA1ABC");
  EXPECT_TRUE(frame.runCommand(ids::kEditCopy));
  EXPECT_EQ(QApplication::clipboard()->text(), "JA1ABC");
  frame.editMenu().close();
  QTest::mouseClick(name, Qt::LeftButton);
  EXPECT_EQ(name->text(), "JA1ABC");
}

TEST_F(QsoFieldsProgram, DecodedTextWaitsWhileTheReceivePaneHasTheFocus) {
  decode("CQ");
  clickPaneAt(2);
  ASSERT_EQ(QApplication::focusWidget(), pane);
  decode(" DE JA1ABC");
  EXPECT_EQ(pane->toPlainText(), "RX> CQ");
  QTest::mouseClick(name, Qt::LeftButton);
  EXPECT_EQ(pane->toPlainText(), "RX> CQ DE JA1ABC");
}

TEST_F(QsoFieldsProgram, ACallEnteredResetsTheReportAndEndsAutoCq) {
  auto* report = form().controlAs<QComboBox>(ids::kHisRstCombo);
  auto* transmit = form().controlAs<QTextEdit>(ids::kTransmitPane);
  TransmitText& text = view().station().transmitText();
  report->setEditText("579");
  text.queueForSending("CQ CQ DE JA1XYZ");
  text.setAutoCqActive(true);
  QTest::mouseClick(call, Qt::LeftButton);
  QTest::keyClicks(call, "j");
  EXPECT_EQ(call->text(), "J");
  EXPECT_EQ(report->currentText(), "5NN");
  EXPECT_FALSE(text.autoCqActive());
  EXPECT_EQ(transmit->toPlainText(), "TX> ");

  // The program's own writes count too: F4 taking a call out of the received text.
  report->setEditText("559");
  text.queueForSending("CQ CQ DE JA1XYZ");
  text.setAutoCqActive(true);
  decode("DE JH1XYZ K");
  ASSERT_TRUE(view().qsoFields().captureCallFromReceivePane());
  EXPECT_EQ(call->text(), "JH1XYZ");
  EXPECT_EQ(report->currentText(), "5NN");
  EXPECT_FALSE(text.autoCqActive());
  EXPECT_EQ(transmit->toPlainText(), "TX> ");
}

}  // namespace
}  // namespace sparkwheel::app

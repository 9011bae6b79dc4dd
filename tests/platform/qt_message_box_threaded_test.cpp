// Message boxes on QMessageBox: modal on the UI thread, and from another thread carried over
// through the dispatcher with the caller waiting for the operator's answer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_ui_dispatcher.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform::qt {
namespace {

using sparkwheel::testing::processEventsUntil;

QMessageBox* shownBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

struct Seen {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;
};

Seen take(QMessageBox* box) {
  return {box->text(), box->windowTitle(), box->icon(), box->standardButtons(), box->textFormat()};
}

class QtMessageBoxTest : public ::testing::Test {
 protected:
  QWidget window_;
  QtUiDispatcher ui_;
  QtMessageBox boxes_{ui_, &window_};
};

TEST_F(QtMessageBoxTest, OnTheUiThreadTheBoxIsModalAndAnswersWithTheButtonChosen) {
  window_.show();
  std::optional<Seen> seen;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (QMessageBox* box = shownBox()) {
      seen = take(box);
      box->button(QMessageBox::Yes)->click();
    }
  });
  answerer.start(5);
  const MessageResult result =
      boxes_.show("Can't open COM7.", "Sparkwheel", MessageIcon::Warning, MessageButtons::YesNo);
  answerer.stop();
  EXPECT_EQ(result, MessageResult::Yes);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->text, "Can't open COM7.");
  EXPECT_EQ(seen->caption, "Sparkwheel");
  EXPECT_EQ(seen->icon, QMessageBox::Warning);
  EXPECT_EQ(seen->buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST_F(QtMessageBoxTest, FromAnotherThreadTheCallerWaitsForTheOperatorsAnswer) {
  std::atomic<bool> returned{false};
  std::optional<Seen> seen;
  bool returnedBeforeAnswer = false;
  // The operator: answers the box once it is up, from inside its modal loop.
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    if (QMessageBox* box = shownBox(); box && !seen) {
      seen = take(box);
      returnedBeforeAnswer = returned.load();
      box->button(QMessageBox::No)->click();
    }
  });
  answerer.start(5);
  MessageResult result = MessageResult::Ok;
  std::thread capture([&] {
    result = boxes_.show("\xe3\x82\xb5\xe3\x82\xa6\xe3\x83\xb3\xe3\x83\x89 <CALL>", "Sparkwheel",
                         MessageIcon::Question, MessageButtons::YesNoCancel);
    returned = true;
  });
  EXPECT_TRUE(processEventsUntil([&] { return returned.load(); }));
  capture.join();
  EXPECT_EQ(result, MessageResult::No);
  ASSERT_TRUE(seen);
  EXPECT_FALSE(returnedBeforeAnswer);
  EXPECT_EQ(seen->text,
            QString::fromUtf8("\xe3\x82\xb5\xe3\x82\xa6\xe3\x83\xb3\xe3\x83\x89 <CALL>"));
  EXPECT_EQ(seen->format, Qt::PlainText);
  EXPECT_EQ(seen->icon, QMessageBox::Question);
  EXPECT_EQ(seen->buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

// After shut-down a box asked for by another thread is not shown: the caller gets the answer
// of a dismissed box at once, without the UI thread running anything.
TEST_F(QtMessageBoxTest, AfterShutdownAnotherThreadGetsTheDismissedAnswerAtOnce) {
  ui_.shutdown();
  const struct {
    MessageButtons buttons;
    MessageResult dismissed;
  } cases[] = {{MessageButtons::Ok, MessageResult::Ok},
               {MessageButtons::OkCancel, MessageResult::Cancel},
               {MessageButtons::YesNo, MessageResult::No},
               {MessageButtons::YesNoCancel, MessageResult::Cancel}};
  for (const auto& c : cases) {
    std::optional<MessageResult> result;
    std::thread([&] {
      result = boxes_.show("late", "Sparkwheel", MessageIcon::None, c.buttons);
    }).join();
    EXPECT_EQ(result, c.dismissed);
  }
  EXPECT_EQ(shownBox(), nullptr);
}

}  // namespace
}  // namespace sparkwheel::platform::qt

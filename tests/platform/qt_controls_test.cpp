// The Qt adapters of the controls: the core's writes never reach the operator's callbacks,
// the operator's actions do; combo boxes and the clipboard keep the memory backends' contract.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/memory_clipboard.h"
#include "platform/memory/memory_controls.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt_test_app.h"

namespace sparkwheel::platform::qt {
namespace {

// Every adapter of the form with a callback that counts what reached it.
struct Form {
  // The window comes first because it is the parent of every widget below: it is built before them
  // and, members being destroyed in reverse order, deletes them only after the adapters that point
  // at them are gone.
  QWidget window;
  QLineEdit* line = new QLineEdit(&window);
  QSlider* slider = new QSlider(Qt::Horizontal, &window);
  QCheckBox* box = new QCheckBox("Auto", &window);
  QPushButton* push = new QPushButton("SAVE (F7)", &window);
  QComboBox* list = new QComboBox(&window);
  QComboBox* report = new QComboBox(&window);
  QTextEdit* textPane = new QTextEdit(&window);
  QtTextEdit edit{line};
  QtTrackBar bar{slider};
  QtCheckBox check{box};
  QtButton button{push};
  QtComboBox greeting{list};
  // The comma makes the combo editable before the adapter is constructed around it, then hands on
  // the pointer. The greeting combo stays a plain drop-down list, so the form covers both kinds.
  QtComboBox rst{(report->setEditable(true), report)};
  QtRichTextPane pane{textPane};

  std::vector<std::string> edited, rstEdited;
  std::vector<int> scrolled, positionInCallback, activated;
  std::vector<bool> clicked;
  int pressed = 0;

  // The callbacks capture this, so a Form has to stay where it was constructed.
  Form() {
    edit.setOnTextEdited([this](const std::string& t) { edited.push_back(t); });
    // Keeps both the reported position and what the adapter answers at that moment, so that a test
    // can compare the two.
    bar.setOnScroll([this](int p) {
      scrolled.push_back(p);
      positionInCallback.push_back(bar.position());
    });
    check.setOnClicked([this](bool c) { clicked.push_back(c); });
    button.setOnClicked([this] { ++pressed; });
    greeting.setOnActivated([this](int i) { activated.push_back(i); });
    rst.setOnTextEdited([this](const std::string& t) { rstEdited.push_back(t); });
    window.show();
  }
  // positionInCallback needs no check of its own, since it grows only together with scrolled.
  bool nothingReported() const {
    return edited.empty() && rstEdited.empty() && scrolled.empty() && activated.empty() &&
           clicked.empty() && pressed == 0;
  }
};

TEST(QtControls, TheCoresWritesFireNoOperatorCallback) {
  Form form;
  form.edit.setText("JA1ABC");
  form.bar.setRange(0, 31);
  form.bar.setPosition(15);
  form.bar.setRange(0, 10);  // moves the handle to 10
  // Both directions are written, because a callback tied to any change of state would fire on each
  // of them.
  form.check.setChecked(true);
  form.check.setChecked(false);
  form.button.setEnabled(false);
  form.button.setEnabled(true);
  for (const char* g : {"GM", "GA", "GE", "AUTO"}) form.greeting.addItem(g);
  form.greeting.setCurrentIndex(3);
  // In a drop-down list this chooses the item with that text, moving the selection from 3 to 1,
  // which is one more silent change.
  form.greeting.setText("GA");
  form.greeting.setCurrentIndex(ComboBox::kNone);
  form.rst.addItem("5NN");
  form.rst.setText("599");
  form.rst.setCurrentIndex(0);
  form.rst.clearItems();
  form.pane.insert("RX> ");
  // Gives a report that was queued instead of made directly the chance to arrive before the lists
  // are checked.
  QCoreApplication::processEvents();

  EXPECT_TRUE(form.nothingReported());
  EXPECT_EQ(form.edit.text(), "JA1ABC");
  EXPECT_EQ(form.bar.position(), 10);
  EXPECT_FALSE(form.check.checked());
  EXPECT_EQ(form.greeting.currentIndex(), ComboBox::kNone);
}

TEST(QtControls, TheOperatorsActionsReachTheCallbacks) {
  Form form;
  form.bar.setRange(0, 31);
  form.bar.setPosition(15);
  for (const char* g : {"GM", "GA", "GE", "AUTO"}) form.greeting.addItem(g);
  // A known starting item: the Down key further on must then land on index 1, "GA".
  form.greeting.setCurrentIndex(0);

  // Each key reports the whole text so far and not just the character typed, hence "j" and then
  // "ja".
  QTest::keyClicks(form.line, "ja");
  EXPECT_EQ(form.edited, (std::vector<std::string>{"j", "ja"}));

  // The position the operator moved to is the slider's position inside the callback already
  // (the action is reported before the slider's value follows).
  QTest::keyClick(form.slider, Qt::Key_Right);
  // The size of a page step is not pinned here; what counts is that the callback and the slider
  // agree on where it ended.
  QTest::keyClick(form.slider, Qt::Key_PageUp);
  // An ASSERT, because the lines after it index both entries.
  ASSERT_EQ(form.scrolled.size(), 2u);
  EXPECT_EQ(form.scrolled[0], 16);
  EXPECT_EQ(form.positionInCallback, form.scrolled);
  EXPECT_EQ(form.bar.position(), form.scrolled[1]);

  QTest::mouseClick(form.box, Qt::LeftButton);
  EXPECT_EQ(form.clicked, (std::vector<bool>{true}));
  EXPECT_TRUE(form.check.checked());

  QTest::mouseClick(form.push, Qt::LeftButton);
  EXPECT_EQ(form.pressed, 1);
  // A disabled button swallows the click, so the count has to stay at 1.
  form.button.setEnabled(false);
  QTest::mouseClick(form.push, Qt::LeftButton);
  EXPECT_EQ(form.pressed, 1);

  QTest::keyClick(form.list, Qt::Key_Down);
  EXPECT_EQ(form.activated, (std::vector<int>{1}));
  EXPECT_EQ(form.greeting.text(), "GA");

  // QLineEdit does not count clear() as an edit by the user, so only the typed "5" may show up in
  // rstEdited.
  form.report->lineEdit()->clear();
  QTest::keyClicks(form.report->lineEdit(), "5");
  EXPECT_EQ(form.rstEdited, (std::vector<std::string>{"5"}));
  EXPECT_EQ(form.rst.text(), "5");
}

// The combo contract both backends keep (an editable Qt combo, as the report fields are).
struct MemoryCombo {
  // Both wrappers name their member combo and are default-constructible, which lets one test body
  // drive either backend through ComboBox&.
  memory::MemoryComboBox combo;
};
struct QtCombo {
  QComboBox widget;
  // The widget is declared before the adapter that points to it, so it is constructed first and
  // destroyed last.
  QtComboBox combo{(widget.setEditable(true), &widget)};
};

template <typename Backend>
class ComboBoxContract : public ::testing::Test {};
using ComboBackends = ::testing::Types<MemoryCombo, QtCombo>;
TYPED_TEST_SUITE(ComboBoxContract, ComboBackends);

TYPED_TEST(ComboBoxContract, ItemsDataSelectionAndText) {
  TypeParam backend;
  ComboBox& combo = backend.combo;
  combo.setText("599");
  // A bare QComboBox selects the first item added to an empty list, which would replace the typed
  // "599" with "5NN"; the contract rules that out.
  EXPECT_EQ(combo.addItem("5NN"), 0);
  EXPECT_EQ(combo.addItem("57N"), 1);
  EXPECT_EQ(combo.addItem("\xe3\x81\x82"), 2);
  // Adding selects nothing and leaves the typed text alone.
  EXPECT_EQ(combo.currentIndex(), ComboBox::kNone);
  EXPECT_EQ(combo.text(), "599");
  EXPECT_EQ(combo.count(), 3);
  // Text crosses the interface as UTF-8 and must come back byte for byte, although Qt stores
  // UTF-16.
  EXPECT_EQ(combo.itemText(2), "\xe3\x81\x82");

  // The two extremes show that item data keeps its full pointer width; a detour through int would
  // cut them on a 64-bit platform.
  combo.setItemData(0, INTPTR_MIN);
  combo.setItemData(1, INTPTR_MAX);
  combo.setItemData(7, 5);  // no such item: ignored
  EXPECT_EQ(combo.itemData(0), INTPTR_MIN);
  EXPECT_EQ(combo.itemData(1), INTPTR_MAX);
  // An item without data reads 0, the same as an index with no item, so a caller cannot tell these
  // apart by the value.
  EXPECT_EQ(combo.itemData(2), 0);
  EXPECT_EQ(combo.itemData(7), 0);
  EXPECT_EQ(combo.itemData(-1), 0);
  EXPECT_EQ(combo.itemText(3), "");

  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.text(), "57N");
  combo.setText("559");
  EXPECT_EQ(combo.text(), "559");
  // With three items, index 3 is one past the last: it deselects instead of being ignored, and the
  // typed "559" survives.
  combo.setCurrentIndex(3);
  EXPECT_EQ(combo.currentIndex(), ComboBox::kNone);
  EXPECT_EQ(combo.text(), "559");

  combo.clearItems();
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.currentIndex(), ComboBox::kNone);
  // The emptied list is again a case where Qt would select the first item by itself, so the rule
  // is checked a second time.
  EXPECT_EQ(combo.addItem("5NN"), 0);
  EXPECT_EQ(combo.currentIndex(), ComboBox::kNone);
}

TEST(QtComboBox, ADropDownListTakesATextByChoosingItsItem) {
  QComboBox widget;
  QtComboBox combo(&widget);
  for (const char* device : {"Default", "USB Audio CODEC", "Replay: sample.wav"})
    combo.addItem(device);
  combo.setText("Replay: sample.wav");
  EXPECT_EQ(combo.currentIndex(), 2);
  // A text that matches no item leaves the previous choice standing, as a drop-down list has
  // nowhere to show free text.
  combo.setText("no such device");
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(combo.text(), "Replay: sample.wav");
}

TEST(QtLabel, ShowsItsTextAsPlainText) {
  QLabel shown, reference;
  QtLabel label(&shown);
  label.setText("<b>CQ</b> <CALL>");
  // QLabel's default format guesses from the text and would take this one for markup, so the
  // reference is set to plain text explicitly.
  reference.setTextFormat(Qt::PlainText);
  reference.setText("<b>CQ</b> <CALL>");
  EXPECT_EQ(label.text(), "<b>CQ</b> <CALL>");
  // As markup it would show "CQ " and swallow the tag: narrower than the plain text.
  EXPECT_EQ(shown.sizeHint(), reference.sizeHint());
}

struct MemoryClip {
  memory::MemoryClipboard clipboard;
};
struct QtClip {
  QtClipboard clipboard;
};
template <typename Backend>
class ClipboardContract : public ::testing::Test {};
using ClipboardBackends = ::testing::Types<MemoryClip, QtClip>;
TYPED_TEST_SUITE(ClipboardContract, ClipboardBackends);

TYPED_TEST(ClipboardContract, SetGetAndClear) {
  TypeParam backend;
  Clipboard& clipboard = backend.clipboard;
  // Mixes multi-byte characters with a CR LF pair: the clipboard must neither re-encode the text
  // nor normalise its line breaks, unlike the rich-text pane.
  const std::string text = "JA1ABC \xe3\x81\x82\r\nTU 73";
  clipboard.setText(text);
  EXPECT_EQ(clipboard.text(), text);
  clipboard.clear();
  EXPECT_EQ(clipboard.text(), "");
}

}  // namespace
}  // namespace sparkwheel::platform::qt

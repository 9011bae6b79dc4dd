// The console form: every control with its id, kind and place, at 96 and 144 dpi; the
// rectangles the console hit-tests land on the widgets they mean; the faces render
// Japanese.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <cmath>

#include "app/form_widget.h"
#include "app/support/app_fixture.h"

namespace sparkwheel::app {
namespace {

// Builds the bare form without a program around it and checks it against a hand-written table and
// fixed hit-test numbers. The table drives the layout test, where each row is looked up by id,
// checked for widget class and caption through two helpers, and compared with its rectangle
// converted from dialog units to pixels. The hit-test check goes the other way, scaling pixel
// rectangles laid out for 96 dpi up to the form's size. Both run at scales 1.0 and 1.5, while the
// decoration, font and typing tests use 1.0. Every test makes its own form, so their order does
// not matter.
enum class Kind { Slider, Check, Text, Button, Display, Group, Edit, Combo, EditCombo, Pane };

// One row of the layout table. Rectangles may overlap: 1040 and 1041 both start at 233, 75.
struct Expected {
  int id;
  Kind kind;
  const char* caption;
  int x, y, w, h;  // dialog units
};

// The form as the operator's documentation draws it.
const Expected kControls[] = {
    {1017, Kind::Slider, "", 14, 27, 54, 14},
    {1018, Kind::Slider, "", 15, 62, 54, 14},
    {1019, Kind::Slider, "", 14, 100, 54, 14},
    {1020, Kind::Check, "Auto", 15, 41, 28, 10},
    {1025, Kind::Text, "100/Min.", 42, 42, 30, 8},
    {1026, Kind::Text, "100/Min.", 42, 78, 31, 8},
    {1062, Kind::Button, "RX=TX", 15, 77, 25, 11},
    {1038, Kind::Display, "", 101, 19, 101, 55},
    {1039, Kind::Display, "", 239, 19, 101, 55},
    {1042, Kind::Text, "Threshold -45db", 100, 77, 55, 8},
    {1065, Kind::Check, "Auto", 158, 76, 27, 9},
    {1040, Kind::Text, "172 258 345 431 517 603 689 775", 233, 75, 113, 9},
    {1041, Kind::Text, "345 431 517 603 689 775 861 948", 233, 75, 116, 8},
    {1027, Kind::Text, "COM1 RTS", 83, 102, 47, 9},
    {1021, Kind::Check, "NR1", 158, 102, 24, 9},
    {1022, Kind::Check, "NR2", 190, 102, 24, 9},
    {1023, Kind::Check, "QRM", 222, 102, 26, 9},
    {1043, Kind::Text, "603Hz", 268, 102, 21, 8},
    {1028, Kind::Check, "Auto", 309, 101, 28, 9},
    {1063, Kind::Group, "HisCall (F1)", 7, 118, 77, 28},
    {1029, Kind::Edit, "", 13, 129, 68, 13},
    {1030, Kind::Edit, "", 91, 129, 71, 13},
    {1066, Kind::Group, "HisQTH (F3)", 168, 118, 78, 28},
    {1031, Kind::Edit, "", 173, 129, 71, 13},
    {1032, Kind::EditCombo, "", 256, 129, 37, 12},
    {1033, Kind::EditCombo, "", 308, 129, 37, 12},
    {1000, Kind::Button, "Clear\n(Esc)", 7, 150, 28, 25},
    {1001, Kind::Button, "QSO\n(F6)", 37, 150, 28, 25},
    {1002, Kind::Button, "SAVE\n(F7)", 67, 150, 28, 25},
    {1034, Kind::Combo, "", 104, 157, 37, 12},
    {1035, Kind::Combo, "", 156, 158, 190, 12},
    {1005, Kind::Text, "macro1", 7, 177, 56, 14},
    {1006, Kind::Text, "macro2", 65, 177, 56, 14},
    {1007, Kind::Text, "macro3", 123, 177, 56, 14},
    {1008, Kind::Text, "macro4", 181, 177, 56, 14},
    {1009, Kind::Text, "macro5", 239, 177, 56, 14},
    {1010, Kind::Text, "macro6", 296, 177, 56, 14},
    {1011, Kind::Text, "macro7", 7, 193, 56, 14},
    {1012, Kind::Text, "macro8", 65, 193, 56, 14},
    {1013, Kind::Text, "macro9", 123, 193, 56, 14},
    {1014, Kind::Text, "macro10", 181, 193, 56, 14},
    {1015, Kind::Text, "macro11", 239, 193, 56, 14},
    {1016, Kind::Text, "Auto CQ", 296, 193, 56, 14},
    {1036, Kind::Pane, "", 358, 7, 254, 109},
    {1037, Kind::Pane, "", 358, 116, 254, 73},
    {1003, Kind::Button, "RX Clear ", 362, 191, 54, 16},
    {1004, Kind::Button, "TX Clear ", 422, 191, 52, 16},
    {1024, Kind::Check, "TX Edit (F9)", 507, 191, 54, 14},
    {1044, Kind::Edit, "", 204, 15, 6, 12},
};

// Sliders, edits, combos, panes and displays fall through to a null QString, which compares equal
// to the empty caption in their rows.
QString captionOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  return {};
}

// qobject_cast also accepts subclasses, so a control may be specialised and still pass as its
// kind.
bool hasKind(QWidget* w, Kind kind) {
  switch (kind) {
    case Kind::Slider:
      return qobject_cast<QSlider*>(w) != nullptr;
    case Kind::Check:
      return qobject_cast<QCheckBox*>(w) != nullptr;
    case Kind::Text:
      return qobject_cast<QLabel*>(w) != nullptr;
    case Kind::Button:
      return qobject_cast<QPushButton*>(w) != nullptr;
    // This one is an exact match on the meta-object: a QWidget subclass passes only if it declares
    // no Q_OBJECT of its own.
    case Kind::Display:
      // A drawing surface of its own: no toolkit control that takes the mouse.
      return w->metaObject() == &QWidget::staticMetaObject;
    case Kind::Group:
      return qobject_cast<QGroupBox*>(w) != nullptr;
    case Kind::Edit:
      return qobject_cast<QLineEdit*>(w) != nullptr;
    // Both combo kinds are QComboBox; whether the text can be typed is what separates them.
    case Kind::Combo: {
      auto* c = qobject_cast<QComboBox*>(w);
      return c && !c->isEditable();
    }
    case Kind::EditCombo: {
      auto* c = qobject_cast<QComboBox*>(w);
      return c && c->isEditable();
    }
    case Kind::Pane:
      return qobject_cast<QTextEdit*>(w) != nullptr;
  }
  return false;
}

// The parameter is the scale relative to 96 dpi, passed to the form for both axes.
class FormAtScale : public ::testing::TestWithParam<double> {};

TEST_P(FormAtScale, EveryControlHasItsIdKindCaptionAndPlace) {
  const double s = GetParam();
  FormWidget form(s, s);
  for (const Expected& e : kControls) {
    SCOPED_TRACE(e.id);
    QWidget* w = form.control(e.id);
    // ASSERT ends the whole test at the first id that is missing, because the checks below
    // dereference the widget.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(form.idOf(w), e.id);
    EXPECT_TRUE(hasKind(w, e.kind));
    EXPECT_EQ(captionOf(w), QString::fromUtf8(e.caption));
    // One dialog unit is 1.75 pixels at 96 dpi and 2.625 at 144. Left and top round down, right
    // and bottom round up, so a control never loses part of a pixel. For 1017, x 14 and width 54
    // give 24.5 and 119, so 24 to 119 at 96 dpi; at 144 they give 36.75 and 178.5, so 36 to 179.
    const double f = 1.75 * s;
    const QRect r = w->geometry();
    EXPECT_EQ(r.left(), static_cast<int>(std::floor(e.x * f)));
    EXPECT_EQ(r.top(), static_cast<int>(std::floor(e.y * f)));
    // QRect::right() is the last pixel inside the rectangle, so one is added to get the outer
    // edge; bottom() works the same way.
    EXPECT_EQ(r.right() + 1, static_cast<int>(std::ceil((e.x + e.w) * f)));
    EXPECT_EQ(r.bottom() + 1, static_cast<int>(std::ceil((e.y + e.h) * f)));
  }
  // 620 x 214 units: 1085 x 375 at 96 dpi.
  EXPECT_EQ(form.sizeHint(), s == 1.0 ? QSize(1085, 375) : QSize(1628, 562));
  // 1044 has a place in the table but must stay hidden, while an id the form does not have must
  // give null.
  EXPECT_TRUE(form.control(1044)->isHidden());
  EXPECT_EQ(form.control(1045), nullptr);
}

// What the console takes for a click on a macro label or a display must be a click on that
// widget: every point of each hit-test rectangle lies on the widget, and no other control
// covers it.
TEST_P(FormAtScale, HitTestRectanglesLieOnTheirWidgets) {
  const double s = GetParam();
  FormWidget form(s, s);
  // The factors below are taken from the form's actual size, so it must first have the size it
  // asks for.
  form.resize(form.sizeHint());
  const double sx = s > 1.0 ? form.width() / 1085.0 : 1.0;
  // Not exactly 1.5 at 144 dpi, because the size hint is rounded to whole pixels: 562 / 375 is
  // about 1.4987, which takes 333 to 499, where 1.5 would give 500.
  const double sy = s > 1.0 ? form.height() / 375.0 : 1.0;
  const auto bx = [&](int v) { return static_cast<int>(std::floor(v * sx + 0.5)); };
  const auto by = [&](int v) { return static_cast<int>(std::floor(v * sy + 0.5)); };
  struct Area {
    int id;
    int left, top, right, bottom;  // inclusive client pixels
  };
  std::vector<Area> areas = {
      // Level meter: strictly between its bounds; spectrum: x bounds included.
      {1038, bx(177) + 1, by(33) + 1, bx(353) - 1, by(128) - 1},
      {1039, bx(419), by(33) + 1, bx(594), by(128) - 1},
  };
  // Left and right bounds of the six macro columns, then top and bottom of the two rows, in pixels
  // at 96 dpi.
  const int columns[6][2] = {{13, 107}, {115, 210}, {216, 311}, {318, 413}, {419, 514}, {519, 614}};
  const int rows[2][2] = {{311, 333}, {340, 362}};
  for (int k = 0; k < 12; ++k) {
    const int* c = columns[k % 6];
    const int* r = rows[k / 6];
    // The bounds themselves are excluded, hence one pixel in on each side. With k = 7 this is id
    // 1012 in the second column and second row: 116 to 209 across and 341 to 361 down at 96 dpi,
    // inside a widget covering 113 to 211 and 337 to 362.
    areas.push_back({1005 + k, bx(c[0]) + 1, by(r[0]) + 1, bx(c[1]) - 1, by(r[1]) - 1});
  }
  for (const Area& a : areas) {
    SCOPED_TRACE(a.id);
    // geometry() is in the parent's coordinates, which match the form's for controls placed
    // directly on it.
    const QRect widget = form.control(a.id)->geometry();
    EXPECT_TRUE(widget.contains(QRect(QPoint(a.left, a.top), QPoint(a.right, a.bottom))))
        << widget.x() << "," << widget.y() << " " << widget.width() << "x" << widget.height();
    // A macro label lets the mouse through to the form, which hit-tests it: nothing takes
    // the mouse there.
    QWidget* const takesIt = a.id >= 1005 && a.id <= 1016 ? nullptr : form.control(a.id);
    for (const QPoint p : {QPoint(a.left, a.top), QPoint(a.right, a.bottom),
                           QPoint(a.left, a.bottom), QPoint(a.right, a.top)}) {
      // childAt() skips hidden and mouse-transparent children and gives null over the bare form.
      EXPECT_EQ(form.childAt(p), takesIt) << p.x() << "," << p.y();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, FormAtScale, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& p) {
                           // Test names may not contain a dot, so the scale cannot be used as it
                           // is. Both values are exact in binary, which makes the comparison
                           // reliable.
                           return p.param == 1.0 ? "At96" : "At144";
                         });

// Both lists are compared in order, so the sequence in which decoration() returns the widgets
// counts within each kind, though groups and texts may be mixed. Group boxes that have ids, such
// as 1063 and 1066, belong to the table instead.
TEST(FormDecoration, GroupBoxesAndTextsWithoutIdsAreThere) {
  FormWidget form(1.0, 1.0);
  QStringList groups, texts;
  for (QWidget* w : form.decoration()) {
    // Zero is the answer for a widget that carries no id.
    EXPECT_EQ(form.idOf(w), 0);
    if (auto* g = qobject_cast<QGroupBox*>(w)) groups << g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
  }
  EXPECT_EQ(groups, QStringList({"Speed control", "CW Gain level", "Signal Tone(FFT)", "Input vol.",
                                 "TX control", "Filter", "Center Freq.", "HisName (F2)",
                                 "HisRST(F4)", "MyRST(F5)", "Greeting", "Sound device"}));
  EXPECT_EQ(texts, QStringList({"[RX]", "[TX]", "S", "S(F10)", "F", "F(F11)", "0", "-45db", "-90db",
                                "0", "-45db", "-90db", QString::fromUtf8("→ t")}));
}

// The faces the form names are not on Linux; fontconfig gives the IPA faces in their place,
// which carry the Japanese the console shows.
TEST(FormFaces, FormAndPanesGetJapaneseFacesAtTheirSizes) {
  FormWidget form(1.0, 1.0);
  // QFontInfo describes the face actually chosen, whereas QFont would only repeat the name and
  // size requested.
  const QFontInfo formFace(form.font());
  EXPECT_EQ(formFace.family(), "IPAPGothic");
  EXPECT_EQ(formFace.pixelSize(), 11);  // 8 pt at 96 dpi
  QWidget* pane = form.control(1036);
  const QFontInfo paneFace(pane->font());
  EXPECT_EQ(paneFace.family(), "IPAGothic");
  EXPECT_EQ(paneFace.pixelSize(), 20);  // 15 pt
  EXPECT_EQ(QFontInfo(form.control(1037)->font()).pixelSize(), 20);
  // 19 pt at 96 dpi is 25.33 pixels, reported as 25. The pane pointer fetched earlier is used
  // again, so the change must reach the existing widget.
  form.setPaneFontPoints(19);
  EXPECT_EQ(QFontInfo(pane->font()).pixelSize(), 25);
  for (const QFont& font : {form.font(), pane->font()}) {
    // A QRawFont is one physical face, so a glyph borrowed from a fallback font cannot satisfy the
    // checks.
    const QRawFont raw = QRawFont::fromFont(font);
    EXPECT_TRUE(raw.supportsCharacter(QChar(0x958B)));  // 開
    EXPECT_TRUE(raw.supportsCharacter(QChar(0x30F3)));  // ン
  }
}

// Capitals are made as the text is entered, in these two controls; the name field is typed into as
// a contrast and must keep its case.
TEST(FormInput, CallFieldAndTransmitPaneTakeCapitals) {
  FormWidget form(1.0, 1.0);
  form.show();
  auto* call = form.controlAs<QLineEdit>(1029);
  call->setFocus();
  QTest::keyClicks(call, "ja1abc");
  EXPECT_EQ(call->text(), "JA1ABC");
  auto* name = form.controlAs<QLineEdit>(1030);
  // QTest sends the keys straight to the widget it is given, so the focus need not be moved here.
  QTest::keyClicks(name, "Taro");
  EXPECT_EQ(name->text(), "Taro");
  auto* pane = form.controlAs<QTextEdit>(1037);
  QTest::keyClicks(pane, "cq de");
  QTest::keyClick(pane, Qt::Key_Return);
  QTest::keyClicks(pane, "k");
  // The bare form puts no "TX> " in front of the text, unlike the running program, and Return must
  // still break the line.
  EXPECT_EQ(pane->toPlainText(), "CQ DE\nK");
}

}  // namespace
}  // namespace sparkwheel::app

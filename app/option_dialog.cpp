/*
 * Shows the options dialog from a table of controls and keeps its widgets in step with a COption
 * model. build turns each table row into a widget, and the signal handlers pass the operator's
 * changes to the model as they happen. showModel then copies the model's values back to the
 * widgets, since one change may affect others. Widgets are found by control number through
 * controls_, so build has to run before showModel. The modal runner reports only whether the
 * dialog was accepted.
 */
#include "app/option_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <string_view>
#include <vector>

#include "app/form_layout.h"

namespace sparkwheel::app {

namespace {

namespace id = ids::option;

// A new kind needs its own case in build: without one the widget pointer would still be null when
// its geometry is set.
enum class Kind { Group, Text, Check, Radio, Weight, Hour, Edit, Ok, Cancel, Hidden };

// One control of the dialog: its number (0 for decoration), kind, caption and place in dialog
// units. An hour's entry is its edit; its up-down is the `upDown` number.
struct Spec {
  int id;
  Kind kind;
  std::string_view caption;
  DialogRect rect;
  int upDown = 0;
};

constexpr DialogRect kDialogUnits{0, 0, 340, 188};

// Group boxes first, so what lies on them is drawn over them.
const std::vector<Spec>& specs() {
  // Built once, on the first call. The captions are views of string literals, which live as long
  // as the program. Row order also sets the default Tab order, because Qt follows the order in
  // which widgets are created.
  static const std::vector<Spec> all = {
      {0, Kind::Group, "Font size", {7, 7, 60, 50}},
      {0, Kind::Group, "Monitor", {7, 60, 60, 38}},
      {0, Kind::Group, "QSO Copy", {7, 101, 60, 25}},
      {0, Kind::Group, "TX Edit", {7, 129, 60, 25}},
      {0, Kind::Group, "His RST", {7, 157, 60, 25}},
      {0, Kind::Group, "Weight", {72, 7, 80, 74}},
      {0, Kind::Group, "PTT  Lead Time", {72, 84, 80, 74}},
      {0, Kind::Group, "Greeting", {157, 7, 80, 56}},
      {0, Kind::Group, "Log Soft", {157, 66, 80, 37}},
      {0, Kind::Group, "PTT Ctrl", {157, 106, 80, 37}},
      {0, Kind::Group, "Mode", {157, 146, 80, 25}},
      {id::kFontSmall, Kind::Radio, "Small", {14, 18, 48, 10}},
      {id::kFontNormal, Kind::Radio, "Normal", {14, 30, 48, 10}},
      {id::kFontLarge, Kind::Radio, "Large", {14, 42, 48, 10}},
      {id::kMonitorEcho, Kind::Check, "RX>", {14, 71, 48, 10}},
      {id::kTranscript, Kind::Check, "Save", {14, 84, 48, 10}},
      {id::kQsoCopy, Kind::Check, "Paste", {14, 112, 48, 10}},
      {id::kTxEditStop, Kind::Check, "Stop", {14, 140, 48, 10}},
      {id::kHisRst5nn, Kind::Check, "5NN", {14, 168, 48, 10}},
      {0, Kind::Text, "Dot", {78, 20, 32, 10}},
      {id::kDotWeight, Kind::Weight, "", {112, 18, 34, 12}},
      {0, Kind::Text, "Dash", {78, 35, 32, 10}},
      {id::kDashWeight, Kind::Weight, "", {112, 33, 34, 12}},
      {0, Kind::Text, "C_Space", {78, 50, 32, 10}},
      {id::kLetterSpaceWeight, Kind::Weight, "", {112, 48, 34, 12}},
      {0, Kind::Text, "W_Space", {78, 65, 32, 10}},
      {id::kWordSpaceWeight, Kind::Weight, "", {112, 63, 34, 12}},
      {id::kPttLeadOff, Kind::Radio, "Off", {79, 95, 66, 10}},
      {id::kPttLead25, Kind::Radio, "25ms", {79, 107, 66, 10}},
      {id::kPttLead50, Kind::Radio, "50ms", {79, 119, 66, 10}},
      {id::kPttLead100, Kind::Radio, "100ms", {79, 131, 66, 10}},
      {id::kPttLead200, Kind::Radio, "200ms", {79, 143, 66, 10}},
      {0, Kind::Text, "GM", {164, 20, 20, 10}},
      {id::kGmHourEdit, Kind::Hour, "", {188, 18, 34, 12}, id::kGmUpDown},
      {0, Kind::Text, "GA", {164, 34, 20, 10}},
      {id::kGaHourEdit, Kind::Hour, "", {188, 32, 34, 12}, id::kGaUpDown},
      {0, Kind::Text, "GE", {164, 48, 20, 10}},
      {id::kGeHourEdit, Kind::Hour, "", {188, 46, 34, 12}, id::kGeUpDown},
      {id::kLogHamLog, Kind::Radio, "Hamlog", {164, 77, 66, 10}},
      {id::kLogLogger32, Kind::Radio, "Logger32", {164, 89, 66, 10}},
      {id::kPttSerial, Kind::Radio, "RTS/DTR", {164, 117, 66, 10}},
      {id::kPttHamLog, Kind::Radio, "Hamlog", {164, 129, 66, 10}},
      {id::kModeCw, Kind::Check, "CW", {164, 157, 32, 10}},
      {id::kModeA1a, Kind::Check, "A1A", {198, 157, 34, 10}},
      {0, Kind::Text, "My Call", {244, 9, 90, 10}},
      {id::kMyCall, Kind::Edit, "", {244, 19, 90, 12}},
      {0, Kind::Text, "My Name", {244, 36, 90, 10}},
      {id::kMyName, Kind::Edit, "", {244, 46, 90, 12}},
      {0, Kind::Text, "My QTH", {244, 63, 90, 10}},
      {id::kMyQth, Kind::Edit, "", {244, 73, 90, 12}},
      {0, Kind::Text, "Other Data", {244, 90, 90, 10}},
      {id::kOtherData, Kind::Edit, "", {244, 100, 90, 12}},
      {id::kWorkingString, Kind::Hidden, "", {244, 120, 90, 10}},
      {id::kOk, Kind::Ok, "OK", {244, 166, 42, 15}},
      {id::kCancel, Kind::Cancel, "Cancel", {292, 166, 42, 15}},
  };
  return all;
}

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One scale serves both axes. QRect takes a position and a size here, not two corners.
QRect pixels(const DialogRect& rect, double scale) {
  const PixelRect p = toPixels(rect, scale, scale);
  return {p.left, p.top, p.width(), p.height()};
}

}  // namespace

// The model is held by reference and must outlive the dialog.
OptionDialog::OptionDialog(COption& model, double scale, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kTitle);
  setObjectName("OptionDialog");
  build(scale);
  showModel();
}

// Decorations are never stored, so number 0 gives null. An hour has two entries: its edit's number
// leads to the inner line edit, its up-down's number to the spin box.
QWidget* OptionDialog::control(int controlId) const {
  const auto it = controls_.find(controlId);
  return it == controls_.end() ? nullptr : it->second;
}

void OptionDialog::build(double scale) {
  QFont font(fromUtf8(kFormFace));
  // The font is set in pixels from the same scale as the rectangles, so captions grow together
  // with the boxes that hold them.
  font.setPixelSize(pointsToPixels(kFormPoints, scale));
  setFont(font);
  setFixedSize(pixels(kDialogUnits, scale).size());

  for (const Spec& spec : specs()) {
    QWidget* widget = nullptr;
    const QString caption = fromUtf8(spec.caption);
    switch (spec.kind) {
      case Kind::Group:
        widget = new QGroupBox(caption, this);
        break;
      case Kind::Text:
        widget = new QLabel(caption, this);
        break;
      case Kind::Check: {
        auto* box = new QCheckBox(caption, this);
        const int n = spec.id;
        // clicked comes only from the operator, not from setChecked, so the refresh in showModel
        // cannot set this off again.
        connect(box, &QCheckBox::clicked, this, [this, n](bool ticked) {
          model_.onCheckBoxClicked(n, ticked);
          showModel();
        });
        widget = box;
        break;
      }
      case Kind::Radio: {
        // The model decides the ticks, the coupled sets' included; the buttons only report.
        auto* button = new QRadioButton(caption, this);
        // These radio buttons share the dialog as their parent, so Qt's automatic exclusion would
        // treat font size, lead time and the other sets as one group with a single tick. With it
        // off, clicking a ticked button would untick it, and showModel puts the tick back as the
        // model has it.
        button->setAutoExclusive(false);
        const int n = spec.id;
        connect(button, &QRadioButton::clicked, this, [this, n] {
          model_.onRadioClicked(n);
          showModel();
        });
        widget = button;
        break;
      }
      case Kind::Weight: {
        auto* combo = new QComboBox(this);
        // The items go in before the signal is connected, because adding the first one changes the
        // current index and would be reported to the model as a choice.
        for (const std::string& item : COption::comboItems(spec.id)) combo->addItem(fromUtf8(item));
        const int n = spec.id;
        connect(combo, &QComboBox::currentIndexChanged, this, [this, n](int index) {
          model_.onComboSelection(n, index);
          showModel();
        });
        widget = combo;
        break;
      }
      case Kind::Hour: {
        // The edit is read-only: the hour moves only with its up-down, within its range.
        auto* spin = new QSpinBox(this);
        // The range is asked for by the edit's number, while the position is read and set by the
        // up-down's number.
        const UpDownRange range = COption::upDownRange(spec.id);
        // A spin box starts at 0, so a range that begins higher moves its value. Setting the range
        // before connecting keeps that move from overwriting the model's hour.
        spin->setRange(range.min, range.max);
        if (auto* edit = spin->findChild<QLineEdit*>()) {
          edit->setReadOnly(true);
          edit->setObjectName(QString::number(spec.id));
          // showModel looks an hour up by its edit's number first, so without this entry the row
          // would be skipped and its hour never refreshed.
          controls_[spec.id] = edit;
        }
        const int upDown = spec.upDown;
        connect(spin, &QSpinBox::valueChanged, this,
                [this, upDown](int value) { model_.setUpDownPosition(upDown, value); });
        spin->setObjectName(QString::number(upDown));
        spin->installEventFilter(this);
        // The spin box takes the keyboard focus on behalf of its inner edit, so the filter watches
        // the spin box but reports the edit's number to the model.
        focusIds_[spin] = spec.id;
        controls_[upDown] = spin;
        spin->setGeometry(pixels(spec.rect, scale));
        // The row is already placed and stored under both numbers; the shared code after the
        // switch would use a null widget.
        continue;
      }
      case Kind::Edit: {
        auto* edit = new QLineEdit(this);
        const int n = spec.id;
        // textEdited is sent for typing but not for setText, so showModel can fill the field
        // without echoing it to the model. The other controls are refreshed when the field loses
        // the focus.
        connect(edit, &QLineEdit::textEdited, this,
                [this, n](const QString& text) { model_.setOwnText(n, text.toStdString()); });
        edit->installEventFilter(this);
        focusIds_[edit] = n;
        widget = edit;
        break;
      }
      case Kind::Hidden:
        // The label stays invisible and carries the model's option string under its own number.
        widget = new QLabel(this);
        widget->hide();
        break;
      case Kind::Ok: {
        auto* ok = new QPushButton(caption, this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        widget = ok;
        break;
      }
      case Kind::Cancel: {
        auto* cancel = new QPushButton(caption, this);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        widget = cancel;
        break;
      }
    }
    widget->setGeometry(pixels(spec.rect, scale));
    // Decorations share the number 0 and would overwrite one another in the map, so they are left
    // out.
    if (spec.id != 0) {
      widget->setObjectName(QString::number(spec.id));
      controls_[spec.id] = widget;
    }
  }
}

void OptionDialog::showModel() {
  for (const Spec& spec : specs()) {
    QWidget* widget = control(spec.id);
    if (!widget) continue;
    // Setting a combo box's index emits the same signal as a choice by the operator; unblocked, it
    // would report back to the model and call showModel again from within itself.
    const QSignalBlocker quiet(widget);
    switch (spec.kind) {
      case Kind::Check:
      case Kind::Radio:
        static_cast<QAbstractButton*>(widget)->setChecked(model_.checked(spec.id));
        break;
      case Kind::Weight:
        static_cast<QComboBox*>(widget)->setCurrentIndex(model_.comboIndex(spec.id));
        break;
      case Kind::Hour: {
        auto* spin = static_cast<QSpinBox*>(control(spec.upDown));
        // For an hour the widget found above is the inner edit, but the value signal comes from
        // the spin box, so that needs a blocker of its own.
        const QSignalBlocker quietSpin(spin);
        spin->setValue(model_.upDownPosition(spec.upDown));
        break;
      }
      case Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(widget);
        const QString text = fromUtf8(model_.ownText(spec.id));
        // setText moves the cursor to the end and clears the undo history, so the text is replaced
        // only when it really differs.
        if (edit->text() != text) edit->setText(text);
        break;
      }
      case Kind::Hidden:
        static_cast<QLabel*>(widget)->setText(fromUtf8(model_.optionString()));
        break;
      default:
        break;
    }
  }
}

// Tells the model when a watched field gains or loses the focus. The model may change values on
// leaving, so the widgets are refreshed then. The event itself is passed on, and the field still
// handles it as usual.
bool OptionDialog::eventFilter(QObject* watched, QEvent* event) {
  const auto it = focusIds_.find(watched);
  if (it != focusIds_.end()) {
    if (event->type() == QEvent::FocusIn) model_.onFocusGained(it->second);
    if (event->type() == QEvent::FocusOut) {
      model_.onFocusLost(it->second);
      showModel();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void OptionDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The model decides what Enter does: a number other than 0 names the control that gets the
    // focus and keeps the dialog open, while 0 accepts the dialog. The key is used up even if no
    // control has that number.
    if (const int next = model_.onEnter(); next != 0) {
      // With the Tab reason a line edit selects its whole text on gaining the focus, so typing
      // replaces the old entry.
      if (QWidget* w = control(next)) w->setFocus(Qt::TabFocusReason);
      return;
    }
    accept();
    return;
  }
  // Other keys keep the usual dialog behaviour, such as Escape to cancel.
  QDialog::keyPressEvent(event);
}

bool QtOptionDialogRunner::runModal(COption& dialog) {
  // 96 dots per inch counts as scale 1, so 144 gives 1.5. Without a parent, or if the result is
  // not above zero, the scale is 1.
  const double scale = parent_ ? parent_->logicalDpiY() / 96.0 : 1.0;
  OptionDialog widgets(dialog, scale > 0 ? scale : 1.0, parent_);
  // exec blocks until the dialog closes. Changes have reached the model by then whichever button
  // was used; the result tells the caller whether they were accepted.
  return widgets.exec() == QDialog::Accepted;
}

}  // namespace sparkwheel::app

#include "app/macro_dialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "app/form_layout.h"
#include "platform/qt/qt_controls.h"

namespace sparkwheel::app {

namespace qt = platform::qt;

namespace {

// The face the dialog was drawn with, and what stands in for it where it is missing.
constexpr double kDialogPoints = 10;
constexpr int kDialogWeight = 500;
const QStringList kDialogFaces = {"Courier Std", "Courier New",      "Liberation Mono",
                                  "Courier",     "DejaVu Sans Mono", "Monospace"};

// The macro text on a plain-text edit. The edit keeps "\n" between lines; the macro keeps
// "\r\n", as the settings file and the console's panes have them.
class PlainMacroText final : public MacroTextEdit {
 public:
  explicit PlainMacroText(QPlainTextEdit* edit) : edit_(edit) {}
  std::string text() const override {
    QString text = edit_->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return qt::toUtf8(text);
  }
  void setText(std::string_view text) override { edit_->setPlainText(toEdit(text)); }
  void replaceSelection(std::string_view text) override {
    edit_->textCursor().insertText(toEdit(text));
  }

 private:
  static QString toEdit(std::string_view text) {
    QString q = qt::toQString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    q.replace(u'\r', u'\n');
    return q;
  }
  QPlainTextEdit* edit_;
};

// The macro text as the desktop's multi-line edit in a dialog: Enter is the dialog's (its
// default button, OK), Ctrl+Enter breaks the line.
class MacroTextWidget final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ControlModifier)) {
      event->ignore();
      return;
    }
    if (enter) {
      insertPlainText(QStringLiteral("\n"));
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

}  // namespace

struct MacroDialog::Parts {
  Parts(QLabel* titleLabel, QComboBox* placeholderList, QComboBox* speedTagList,
        QPlainTextEdit* textEdit, QLineEdit* captionEdit, QLineEdit* colourEdit)
      : title(titleLabel),
        placeholders(placeholderList),
        speedTags(speedTagList),
        text(textEdit),
        caption(captionEdit),
        colourText(colourEdit) {}
  MacroEditorControls controls() {
    return {title, placeholders, speedTags, text, caption, colourText};
  }
  qt::QtLabel title;
  qt::QtComboBox placeholders, speedTags;
  PlainMacroText text;
  qt::QtTextEdit caption, colourText;
};

MacroDialog::MacroDialog(CMacro& editor, double scaleX, double scaleY, QWidget* parent)
    : QDialog(parent), editor_(editor) {
  setWindowTitle(qt::toQString(CMacro::kDialogCaption));
  setObjectName("MacroDialog");
  QFont font;
  font.setFamilies(kDialogFaces);
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(pointsToPixels(kDialogPoints, scaleY));
  font.setWeight(static_cast<QFont::Weight>(kDialogWeight));
  setFont(font);

  const auto place = [&](QWidget* w, int id, DialogRect rect) {
    const PixelRect r = toPixels(rect, scaleX, scaleY);
    w->setGeometry(r.left, r.top, r.width(), r.height());
    if (id != 0) {
      w->setObjectName(QString::number(id));
      controls_[id] = w;
    }
    return w;
  };
  auto* title = new QLabel(this);
  title->setTextFormat(Qt::PlainText);
  place(title, macro_ids::kTitle, {7, 7, 49, 11});
  place(new QLabel("Macro", this), 0, {77, 7, 43, 8});
  auto* placeholders = new QComboBox(this);
  placeholders->setEditable(true);
  placeholders->setInsertPolicy(QComboBox::NoInsert);
  place(placeholders, macro_ids::kPlaceholderList, {72, 17, 73, 12});
  place(new QLabel("TX Speed", this), 0, {203, 7, 43, 8});
  auto* speedTags = new QComboBox(this);
  speedTags->setEditable(true);
  speedTags->setInsertPolicy(QComboBox::NoInsert);
  place(speedTags, macro_ids::kSpeedTagList, {197, 17, 61, 12});
  auto* text = new MacroTextWidget(this);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->setTabChangesFocus(true);
  place(text, macro_ids::kText, {7, 31, 304, 62});
  auto* captionButton = new QPushButton("Caption", this);
  captionButton->setAutoDefault(false);
  place(captionButton, macro_ids::kCaptionButton, {47, 99, 37, 13});
  auto* caption = new QLineEdit(this);
  place(caption, macro_ids::kCaption, {88, 99, 58, 13});
  auto* colourText = new QLineEdit(this);
  place(colourText, macro_ids::kColourText, {180, 102, 6, 11});
  colourText->hide();
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  place(ok, macro_ids::kOk, {206, 101, 50, 14});
  auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  cancel->setAutoDefault(false);
  place(cancel, macro_ids::kCancel, {261, 101, 50, 14});
  const PixelRect size = toPixels({0, 0, kWidthUnits, kHeightUnits}, scaleX, scaleY);
  setFixedSize(size.width(), size.height());

  parts_ = std::make_unique<Parts>(title, placeholders, speedTags, text, caption, colourText);
  // An item goes into the text only when the operator chooses it from a list. The toolkit
  // also reports the item an edit shows as chosen when that edit loses the focus (to the
  // text, or to its own drop-down) and when Enter is pressed in it, and it completes what is
  // typed there; the desktop's lists do none of that.
  for (QComboBox* list : {placeholders, speedTags}) {
    list->setCompleter(nullptr);
    // The list takes the focus and the keys and hands them on to its edit.
    list->installEventFilter(this);
  }
  parts_->placeholders.setOnActivated([this](int index) {
    if (!leavingList_) editor_.onPlaceholderChosen(index);
  });
  parts_->speedTags.setOnActivated([this](int index) {
    if (!leavingList_) editor_.onSpeedTagChosen(index);
  });
  connect(captionButton, &QPushButton::clicked, this, [this] { editor_.onCaptionButton(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    editor_.onOk();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  editor_.onInitDialog(parts_->controls(), *this);
}

MacroDialog::~MacroDialog() {
  editor_.onDialogClosed();
}

void MacroDialog::setCaptionColour(platform::Colour colour) {
  auto* caption = static_cast<QLineEdit*>(control(macro_ids::kCaption));
  QPalette palette = caption->palette();
  palette.setColor(QPalette::Text, QColor(colour.r, colour.g, colour.b));
  caption->setPalette(palette);
  caption->update();
}

void MacroDialog::focusText() {
  control(macro_ids::kText)->setFocus(Qt::OtherFocusReason);
}

bool MacroDialog::eventFilter(QObject* watched, QEvent* event) {
  const bool list = watched == control(macro_ids::kPlaceholderList) ||
                    watched == control(macro_ids::kSpeedTagList);
  if (!list) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::FocusOut) {
    const QScopedValueRollback leaving(leavingList_, true);
    return watched->event(event);
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter in a list's edit is the dialog's OK, as everywhere but in the text.
      static_cast<QPushButton*>(control(macro_ids::kOk))->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

QWidget* MacroDialog::control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

bool runMacroDialog(CMacro& editor, double scaleX, double scaleY, QWidget* parent) {
  MacroDialog dialog(editor, scaleX, scaleY, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace sparkwheel::app

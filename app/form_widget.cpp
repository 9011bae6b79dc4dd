#include "app/form_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QValidator>

#include "console/ids.h"

namespace sparkwheel::app {

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Capitals only, as the call field takes them: what is typed or pasted is turned to capitals
// before the field holds it.
class UpperCaseValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// The transmit pane: plain text in capitals, Enter a line break. Typed letters and pasted
// text are turned to capitals as they go in, so the pane never holds a small letter.
class TransmitEdit final : public QTextEdit {
 public:
  explicit TransmitEdit(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(false); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QString upper = event->text().toUpper();
    if (upper != event->text()) {
      QKeyEvent capital(event->type(), event->key(), event->modifiers(), upper,
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
      QTextEdit::keyPressEvent(&capital);
      event->setAccepted(capital.isAccepted());
      return;
    }
    QTextEdit::keyPressEvent(event);
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (source->hasText()) insertPlainText(source->text().toUpper());
  }
};

// A multi-line button breaks its caption at its first space, as the desktop's multi-line
// buttons wrap a caption that is wider than they are.
QString multiLineCaption(std::string_view caption) {
  QString text = fromUtf8(caption);
  const int space = text.indexOf(u' ');
  if (space > 0) text[space] = u'\n';
  return text;
}

}  // namespace

FormWidget::FormWidget(double scaleX, double scaleY, QWidget* parent)
    : QWidget(parent), scaleX_(scaleX), scaleY_(scaleY) {
  setObjectName("FormWidget");
  formFont_ = face(kFormFace, kFormPoints);
  setFont(formFont_);
  setMouseTracking(true);
  const PixelRect size = formPixels(scaleX_, scaleY_);
  resize(size.width(), size.height());
  for (const ControlSpec& spec : formControls()) {
    QWidget* widget = makeWidget(spec);
    if (spec.id != 0) {
      widget->setObjectName(QString::number(spec.id));
      controls_[spec.id] = widget;
    } else {
      decoration_.push_back(widget);
    }
    // The form shows its own popup ("Edit") wherever the operator asks for one.
    widget->setContextMenuPolicy(Qt::NoContextMenu);
  }
  setPaneFontPoints(kPanePoints);
  for (int id : {ids::kHisCallEdit, ids::kHisNameEdit, ids::kHisQthEdit, ids::kTransmitPane,
                 ids::kReceivePane}) {
    controls_[id]->installEventFilter(this);
  }
  // The macro labels report no mouse of their own: the form sees the mouse over them (moves
  // for the preview, a button-up while one is greyed) and the console hit-tests it.
  for (int k = 0; k < 12; ++k) {
    controls_[ids::kFirstMacroLabel + k]->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

FormWidget::~FormWidget() = default;

QFont FormWidget::face(std::string_view family, double points) const {
  // Sizes in pixels of the form's scale, so the text keeps its proportion to the layout on
  // every screen (a point is 1/72 inch, and the layout's scale 1 is 96 dpi).
  QFont font(fromUtf8(family));
  font.setPixelSize(pointsToPixels(points, scaleY_));
  font.setWeight(QFont::Normal);
  return font;
}

QWidget* FormWidget::makeWidget(const ControlSpec& spec) {
  const PixelRect r = toPixels(spec.rect, scaleX_, scaleY_);
  QWidget* w = nullptr;
  switch (spec.kind) {
    case ControlKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setTickPosition(QSlider::TicksBelow);
      w = slider;
      break;
    }
    case ControlKind::CheckBox:
      w = new QCheckBox(fromUtf8(spec.caption), this);
      break;
    case ControlKind::Text:
    case ControlKind::CentredText: {
      auto* label = new QLabel(fromUtf8(spec.caption), this);
      label->setTextFormat(Qt::PlainText);
      label->setMouseTracking(false);
      if (spec.kind == ControlKind::CentredText) label->setAlignment(Qt::AlignCenter);
      w = label;
      break;
    }
    case ControlKind::Button:
      w = new QPushButton(fromUtf8(spec.caption), this);
      break;
    case ControlKind::MultiLineButton:
      w = new QPushButton(multiLineCaption(spec.caption), this);
      break;
    case ControlKind::Display: {
      auto surface = std::make_unique<platform::qt::QtDrawingSurface>(this, r.width(), r.height());
      w = surface->widget();
      (spec.id == ids::kLevelDisplay ? level_ : spectrum_) = std::move(surface);
      break;
    }
    case ControlKind::GroupBox:
      w = new QGroupBox(fromUtf8(spec.caption), this);
      break;
    case ControlKind::Edit:
    case ControlKind::UpperCaseEdit:
    case ControlKind::HiddenEdit: {
      auto* edit = new QLineEdit(this);
      if (spec.kind == ControlKind::UpperCaseEdit) edit->setValidator(new UpperCaseValidator(edit));
      w = edit;
      break;
    }
    case ControlKind::EditableCombo:
    case ControlKind::DropDownList: {
      auto* combo = new QComboBox(this);
      combo->setEditable(spec.kind == ControlKind::EditableCombo);
      combo->setInsertPolicy(QComboBox::NoInsert);
      w = combo;
      break;
    }
    case ControlKind::ReceivePane: {
      auto* pane = new QTextEdit(this);
      pane->setReadOnly(true);
      pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      w = pane;
      break;
    }
    case ControlKind::TransmitPane: {
      auto* pane = new TransmitEdit(this);
      pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      w = pane;
      break;
    }
  }
  if (spec.rect.width == 0) {
    // A text of no given size takes the room its caption needs.
    w->adjustSize();
    w->move(r.left, r.top);
  } else {
    w->setGeometry(r.left, r.top, r.width(), r.height());
  }
  if (spec.kind == ControlKind::HiddenEdit) w->hide();
  return w;
}

QSize FormWidget::sizeHint() const {
  const PixelRect size = formPixels(scaleX_, scaleY_);
  return {size.width(), size.height()};
}

QWidget* FormWidget::control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

int FormWidget::idOf(const QWidget* widget) const {
  for (const auto& [id, w] : controls_) {
    if (w == widget) return id;
  }
  return 0;
}

void FormWidget::setTextColour(int id, QColor colour) {
  auto* label = controlAs<QLabel>(id);
  if (!label) return;
  QPalette palette = label->palette();
  // Not the disabled group's: a label greyed while its macro goes out shows it.
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  label->setPalette(palette);
  label->update();
}

void FormWidget::setSliderLook(int id, int tickEvery, int pageSize, int lineSize, int selectionMin,
                               int selectionMax) {
  auto* slider = controlAs<QSlider>(id);
  if (!slider) return;
  slider->setTickInterval(tickEvery);
  slider->setPageStep(pageSize);
  slider->setSingleStep(lineSize);
  // The marked range (the input volume's default) is shown as the slider's tool tip: the
  // toolkit's slider has no marked range of its own.
  slider->setToolTip(selectionMin <= selectionMax
                         ? QString("%1 ... %2").arg(selectionMin).arg(selectionMax)
                         : QString());
}

void FormWidget::setPaneFontPoints(double points) {
  const QFont pane = face(kPaneFace, points);
  controls_.at(ids::kReceivePane)->setFont(pane);
  controls_.at(ids::kTransmitPane)->setFont(pane);
}

namespace {
FormMouse::Kind pressKind(const QMouseEvent* e, bool down) {
  if (e->button() == Qt::RightButton)
    return down ? FormMouse::Kind::RightDown : FormMouse::Kind::RightUp;
  return down ? FormMouse::Kind::LeftDown : FormMouse::Kind::LeftUp;
}
}  // namespace

void FormWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (onMouse && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
    onMouse({pressKind(event, true), p.x(), p.y()});
  }
  event->accept();
}

void FormWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (onMouse && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
    onMouse({pressKind(event, false), p.x(), p.y()});
  }
  event->accept();
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (onMouse) onMouse({FormMouse::Kind::Move, p.x(), p.y()});
}

void FormWidget::leaveEvent(QEvent* event) {
  if (onMouse) onMouse({FormMouse::Kind::Leave, 0, 0});
  QWidget::leaveEvent(event);
}

void FormWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize(width(), height());
}

void FormWidget::contextMenuEvent(QContextMenuEvent* event) {
  // The mouse's popup comes with the right button's release, which the console handles; the
  // keyboard's (the menu key) is shown here.
  if (event->reason() != QContextMenuEvent::Mouse && onContextMenu)
    onContextMenu(event->globalPos());
  event->accept();
}

bool FormWidget::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && onFocus) {
    // A popup (the Edit menu, a combo box's list) leaves the focus where it is on the
    // desktop: the control keeps its selection for the menu's commands, and nothing it
    // watches for has happened.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
      return QWidget::eventFilter(watched, event);
    }
    const int id = idOf(qobject_cast<QWidget*>(watched));
    if (id != 0) onFocus(id, event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace sparkwheel::app

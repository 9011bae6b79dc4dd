/*
 * Joins the widgets of the form to the console object. Small adapters wrap widgets in the platform
 * interfaces the console writes through, and Parts owns them together with the console itself.
 * Construction runs in a fixed order: adapters, console, event callbacks, key filter. After that,
 * events travel from a widget through a lambda to a console method, and the console's output comes
 * back through the adapters and the form bridge. The callbacks hold a raw pointer to the console,
 * so teardown cuts off the form's reports before the console is destroyed.
 */
#include "app/console_binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <array>

#include "app/form_widget.h"
#include "app/key_filter.h"
#include "app/macro_dialog.h"
#include "app/main_frame.h"
#include "app/option_dialog.h"
#include "console/ids.h"
#include "console/sparkwheel_view.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_link_timer.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_ui_dispatcher.h"

namespace sparkwheel::app {

namespace qt = platform::qt;

namespace {

// A group box's caption as a static text (the call field's frame, whose caption changes
// during live capture).
class GroupCaption final : public platform::Label {
 public:
  // A null box is accepted: the caption then reads as empty and writes are dropped.
  explicit GroupCaption(QGroupBox* box) : box_(box) {}
  std::string text() const override { return box_ ? qt::toUtf8(box_->title()) : std::string(); }
  void setText(std::string_view text) override {
    if (box_) box_->setTitle(qt::toQString(text));
  }

 private:
  // QPointer turns null when Qt deletes the box, so a late call finds no widget rather than a
  // dangling pointer.
  QPointer<QGroupBox> box_;
};

// The Auto CQ label as the button the keying core enables and disables: a label has no
// click of its own (the console hit-tests it), only a state the operator sees.
class LabelButton final : public platform::Button {
 public:
  explicit LabelButton(QLabel* label) : label_(label) {}
  bool enabled() const override { return label_ && label_->isEnabled(); }
  void setEnabled(bool enabled) override {
    if (label_) label_->setEnabled(enabled);
  }

 private:
  QPointer<QLabel> label_;
};

// The his-call field as the core writes it. The desktop's edit reports every change of its
// text, the program's own too, and the console acts on each: a call put there by F4, a click
// or the live capture resets the reports and ends Auto CQ as a typed one does. The adapter
// writes silently, so its writes are reported here; the operator's come from the widget.
class ChangeReportingEdit final : public platform::TextEdit {
 public:
  explicit ChangeReportingEdit(platform::TextEdit& edit) : edit_(edit) {}
  std::string text() const override { return edit_.text(); }
  void setText(std::string_view text) override {
    edit_.setText(text);
    // Reported after the write, so a listener that reads the field sees the new text. It fires
    // even when the text is the same as before, and not at all until a listener is set.
    if (onChanged) onChanged();
  }
  std::function<void()> onChanged;

 private:
  platform::TextEdit& edit_;
};

// The form as the console sees it.
class FormBridge final : public ConsoleForm {
 public:
  FormBridge(FormWidget& form, MainFrame& frame) : form_(form), frame_(frame) {
    hoverTimer_.setSingleShot(true);
    // One millisecond, single shot: each start gives at most one report, and a start while the
    // timer is pending restarts it instead of queuing a second.
    hoverTimer_.setInterval(1);
  }
  void setFocus(int controlId) override {
    if (QWidget* w = form_.control(controlId)) w->setFocus(Qt::OtherFocusReason);
  }
  void caretToEnd(int controlId) override {
    // False moves the caret without selecting text. A lookup that finds no line edit is ignored.
    if (auto* edit = form_.controlAs<QLineEdit>(controlId)) edit->end(false);
  }
  void setVisible(int controlId, bool visible) override {
    if (QWidget* w = form_.control(controlId)) w->setVisible(visible);
  }
  void setLabelColour(int controlId, platform::Colour colour) override {
    form_.setTextColour(controlId, QColor(colour.r, colour.g, colour.b));
  }
  void setPaneFont(double points) override { form_.setPaneFontPoints(points); }
  void setSliderLook(int controlId, const SliderLook& look) override {
    form_.setSliderLook(controlId, look.tickEvery, look.pageSize, look.lineSize, look.selectionMin,
                        look.selectionMax);
  }
  // The form's scale is dots per inch over 96, so multiplying gives the resolution back: a scale
  // of 1.25 reports 120.
  LogicalDpi logicalDpi() const override { return {form_.scaleX() * 96.0, form_.scaleY() * 96.0}; }
  void fitFrameToForm() override { frame_.fitToForm(); }
  WindowRect mainWindowRect() const override {
    const QPoint at = frame_.pos();
    // Right and bottom are position plus size, one past the last pixel: a window at x 100 and 800
    // wide gives 100 and 900.
    return {at.x(), at.y(), at.x() + frame_.width(), at.y() + frame_.height()};
  }
  void setMainTitle(const std::string& title) override {
    frame_.setWindowTitle(qt::toQString(title));
  }
  void showEditMenu(int x, int y) override { frame_.showEditMenu(form_.mapToGlobal(QPoint(x, y))); }
  void setControlEnabled(int controlId, bool enabled) override {
    if (QWidget* w = form_.control(controlId)) w->setEnabled(enabled);
  }
  void setStatusText(const std::string& text) override {
    frame_.setStatusText(text);
    // repaint() draws at once instead of waiting for the event loop, so the text shows even when
    // the caller goes on to block the interface thread.
    frame_.statusMessage().repaint();
  }
  bool trackHoverAndLeave() override {
    // The toolkit reports no hover of its own: the mouse has rested once the event loop
    // comes back to this timer, with nothing else pending. Leaving is the form's leave event.
    hoverTimer_.start();
    return true;
  }
  bool runMacroEditor(CMacro& editor) override {
    return runMacroDialog(editor, form_.scaleX(), form_.scaleY(), &frame_);
  }
  // Where the hover report goes; the binding sets it once the console exists.
  void setOnHover(std::function<void()> onHover) { hoverTimer_.callOnTimeout(std::move(onHover)); }

 private:
  FormWidget& form_;
  MainFrame& frame_;
  QTimer hoverTimer_;
};

}  // namespace

// Owns the adapters, the console and the key filter. Members are initialised in declaration order,
// whatever the initialiser list says, and the console works through the adapters, so they must
// stay declared ahead of it.
struct ConsoleBinding::Parts {
  Parts(FormWidget& form, MainFrame& frame, qt::QtUiDispatcher& ui,
        const PlatformServices& services, platform::Profile& profile,
        const ConsoleBindingPlaces& places)
      : receivePane(form.controlAs<QTextEdit>(ids::kReceivePane)),
        transmitPane(form.controlAs<QTextEdit>(ids::kTransmitPane)),
        hisCall(form.controlAs<QLineEdit>(ids::kHisCallEdit)),
        hisName(form.controlAs<QLineEdit>(ids::kHisNameEdit)),
        hisQth(form.controlAs<QLineEdit>(ids::kHisQthEdit)),
        transferField(form.controlAs<QLineEdit>(ids::kTransferEdit)),
        reportSent(form.controlAs<QComboBox>(ids::kHisRstCombo)),
        reportReceived(form.controlAs<QComboBox>(ids::kMyRstCombo)),
        greeting(form.controlAs<QComboBox>(ids::kGreetingCombo)),
        soundDevices(form.controlAs<QComboBox>(ids::kSoundDeviceCombo)),
        hisCallCaption(form.controlAs<QGroupBox>(ids::kHisCallGroup)),
        hisQthCaption(form.controlAs<QGroupBox>(ids::kHisQthGroup)),
        receiveSpeedLabel(form.controlAs<QLabel>(ids::kReceiveSpeedLabel)),
        receiveSpeedSlider(form.controlAs<QSlider>(ids::kReceiveSpeedSlider)),
        autoSpeed(form.controlAs<QCheckBox>(ids::kAutoSpeedBox)),
        transmitSpeedSlider(form.controlAs<QSlider>(ids::kTransmitSpeedSlider)),
        transmitSpeedLabel(form.controlAs<QLabel>(ids::kTransmitSpeedLabel)),
        autoCq(form.controlAs<QLabel>(ids::kAutoCqLabel)),
        save(form.controlAs<QPushButton>(ids::kSaveButton)),
        portLabel(form.controlAs<QLabel>(ids::kPortLabel)),
        toneLabel(form.controlAs<QLabel>(ids::kToneLabel)),
        thresholdLabel(form.controlAs<QLabel>(ids::kThresholdLabel)),
        toneAuto(form.controlAs<QCheckBox>(ids::kToneAutoBox)),
        thresholdAuto(form.controlAs<QCheckBox>(ids::kThresholdAutoBox)),
        nr1(form.controlAs<QCheckBox>(ids::kNr1Box)),
        nr2(form.controlAs<QCheckBox>(ids::kNr2Box)),
        qrm(form.controlAs<QCheckBox>(ids::kQrmBox)),
        inputVolume(form.controlAs<QSlider>(ids::kInputVolumeSlider)),
        txEdit(form.controlAs<QCheckBox>(ids::kTxEditBox)),
        messageBox(ui, &frame),
        logger32Timer([this] {
          // The timer exists before the console does and is still there after the console is
          // reset, so a tick without a console is dropped.
          if (view) view->onTimer(TimerEvent{ids::kLogger32Timer});
        }),
        bridge(form, frame),
        form_(form) {
    // The twelve macro labels have consecutive ids from kFirstMacroLabel, so label k is found at
    // that id plus k; the last is plus 11.
    for (int k = 0; k < 12; ++k) {
      macroLabels[static_cast<std::size_t>(k)] =
          std::make_unique<qt::QtLabel>(form.controlAs<QLabel>(ids::kFirstMacroLabel + k));
    }
    // These buttons only send clicks. The Save button is kept apart because the station also gets
    // it as a control.
    for (int id : {ids::kClearButton, ids::kQsoButton, ids::kRxClearButton, ids::kTxClearButton,
                   ids::kRxEqualsTxButton}) {
      buttons.push_back(std::make_unique<qt::QtButton>(form.controlAs<QPushButton>(id)));
    }
    MacroLabels::Labels labels{};
    for (std::size_t k = 0; k < labels.size(); ++k) labels[k] = macroLabels[k].get();
    // The aggregates are filled by position, so this order must match the fields of
    // StationControls and ConsoleControls; two neighbours of the same type could be swapped
    // without a compile error. The his-call field goes in as reportedHisCall, not hisCall, so that
    // the console's own writes are reported as changes.
    const ConsoleControls controls{StationControls{receivePane,
                                                   transmitPane,
                                                   reportedHisCall,
                                                   hisName,
                                                   hisQth,
                                                   reportSent,
                                                   reportReceived,
                                                   greeting,
                                                   soundDevices,
                                                   hisCallCaption,
                                                   receiveSpeedLabel,
                                                   receiveSpeedSlider,
                                                   autoSpeed,
                                                   transmitSpeedSlider,
                                                   transmitSpeedLabel,
                                                   autoCq,
                                                   save,
                                                   portLabel,
                                                   form.spectrumDisplay(),
                                                   form.levelDisplay(),
                                                   toneLabel,
                                                   thresholdLabel,
                                                   toneAuto,
                                                   thresholdAuto,
                                                   nr1,
                                                   nr2,
                                                   qrm,
                                                   inputVolume,
                                                   txEdit,
                                                   messageBox},
                                   labels, transferField, hisQthCaption};
    // Filled by position too. The services are borrowed from the caller except the link timer,
    // which belongs to this object.
    const ConsoleServices consoleServices{
        StationServices{ui, services.keyingTimer, services.clock, services.audio,
                        services.serialPorts, services.libraries, services.shell, services.bus,
                        services.files, services.codePage, services.encoder, logger32Timer},
        services.clipboard, profile};
    view = std::make_unique<CSparkwheelView>(
        controls, consoleServices, bridge,
        ConsolePlaces{places.readme, places.manual, places.qsoCopyFolder});
    connect(form);
    keyFilter = std::make_unique<KeyFilter>(
        form, [v = view.get()](const KeyEvent& key) { return v->preTranslateKey(key); });
    // A hover report carries no position: both coordinates are sent as 0.
    bridge.setOnHover([this] {
      if (view) view->onMouse(MouseEvent{MouseAction::Hover, MouseButton::None, 0, 0});
    });
  }

  ~Parts() {
    // The widgets stay with the form a moment longer (the window's closing moves the focus
    // as it hides them): nothing they report may reach a console that is gone.
    form_.onMouse = nullptr;
    form_.onResize = nullptr;
    form_.onFocus = nullptr;
    reportedHisCall.onChanged = nullptr;
    // The line edit stays with the form and outlives this object, so the connection has to be cut
    // by its handle; it would otherwise call the deleted console.
    QObject::disconnect(hisCallTyped);
    // The key filter calls the console, so it goes first. The console is then destroyed while the
    // adapters and the option dialog runner still exist; left to member order, the runner,
    // declared last, would go before the console that was given it.
    keyFilter.reset();
    view.reset();
  }

  // Routes widget events to the console. The lambdas capture the console's bare address, which
  // stays valid until the destructor resets it. Form-wide events are translated into the console's
  // event types, while control events carry the control's id.
  void connect(FormWidget& form) {
    CSparkwheelView* v = view.get();
    form.onMouse = [v](const FormMouse& m) {
      MouseEvent e;
      e.x = m.x;
      e.y = m.y;
      switch (m.kind) {
        case FormMouse::Kind::LeftDown:
          e.action = MouseAction::ButtonDown;
          e.button = MouseButton::Left;
          break;
        case FormMouse::Kind::LeftUp:
          e.action = MouseAction::ButtonUp;
          e.button = MouseButton::Left;
          break;
        case FormMouse::Kind::RightDown:
          e.action = MouseAction::ButtonDown;
          e.button = MouseButton::Right;
          break;
        case FormMouse::Kind::RightUp:
          e.action = MouseAction::ButtonUp;
          e.button = MouseButton::Right;
          break;
        // Move and Leave set no button, so the event keeps its default one.
        case FormMouse::Kind::Move:
          e.action = MouseAction::Move;
          break;
        case FormMouse::Kind::Leave:
          e.action = MouseAction::Leave;
          break;
      }
      v->onMouse(e);
    };
    form.onResize = [v](int width, int height) { v->onResize(width, height); };
    form.onFocus = [v](int id, bool gained) { v->onFocus(FocusEvent{id, gained}); };
    // Two sources feed the same console method: program writes through the adapter and typing
    // through the widget's signal. As the adapter's writes are silent on the widget side, one
    // change gives one report.
    reportedHisCall.onChanged = [v] { v->onTextChanged(ids::kHisCallEdit); };
    hisCallTyped = QObject::connect(hisCall.widget(), &QLineEdit::textChanged,
                                    [v] { v->onTextChanged(ids::kHisCallEdit); });
    for (qt::QtTrackBar* slider : {&receiveSpeedSlider, &transmitSpeedSlider, &inputVolume}) {
      // The id is looked up once per widget and captured by value, so a single loop serves all the
      // sliders and the lambda does not refer to a loop variable.
      const int id = form.idOf(slider->widget());
      slider->setOnScroll([v, id](int) { v->onScroll(ScrollEvent{id}); });
    }
    for (qt::QtCheckBox* box : {&autoSpeed, &toneAuto, &thresholdAuto, &nr1, &nr2, &qrm, &txEdit}) {
      const int id = form.idOf(box->widget());
      box->setOnClicked([v, id](bool ticked) { v->onCheckBoxClicked(id, ticked); });
    }
    save.setOnClicked([v] { v->onButtonClicked(ids::kSaveButton); });
    for (const auto& button : buttons) {
      const int id = form.idOf(button->widget());
      button->setOnClicked([v, id] { v->onButtonClicked(id); });
    }
    for (qt::QtComboBox* combo : {&reportSent, &reportReceived, &greeting, &soundDevices}) {
      const int id = form.idOf(combo->widget());
      // The chosen index is dropped; the console is told only which box changed.
      combo->setOnActivated([v, id](int) { v->onComboSelection(id); });
    }
    // The console keeps its client size from the start.
    v->onResize(form.width(), form.height());
  }

  qt::QtRichTextPane receivePane, transmitPane;
  qt::QtTextEdit hisCall, hisName, hisQth;
  qt::QtTextEdit transferField;
  // Holds a reference to hisCall, so it must be declared after it.
  ChangeReportingEdit reportedHisCall{hisCall};
  QMetaObject::Connection hisCallTyped;
  qt::QtComboBox reportSent, reportReceived, greeting, soundDevices;
  GroupCaption hisCallCaption, hisQthCaption;
  qt::QtLabel receiveSpeedLabel;
  qt::QtTrackBar receiveSpeedSlider;
  qt::QtCheckBox autoSpeed;
  qt::QtTrackBar transmitSpeedSlider;
  qt::QtLabel transmitSpeedLabel;
  LabelButton autoCq;
  qt::QtButton save;
  qt::QtLabel portLabel, toneLabel, thresholdLabel;
  qt::QtCheckBox toneAuto, thresholdAuto, nr1, nr2, qrm;
  qt::QtTrackBar inputVolume;
  qt::QtCheckBox txEdit;
  qt::QtMessageBox messageBox;
  qt::QtLinkTimer logger32Timer;
  std::array<std::unique_ptr<qt::QtLabel>, 12> macroLabels;
  std::vector<std::unique_ptr<qt::QtButton>> buttons;
  FormBridge bridge;
  FormWidget& form_;
  std::unique_ptr<CSparkwheelView> view;
  std::unique_ptr<KeyFilter> keyFilter;  // made after the console, gone before it
  // Made in bindCommands(), so it is null until then.
  std::unique_ptr<QtOptionDialogRunner> optionDialog;
};

ConsoleBinding::ConsoleBinding(FormWidget& form, MainFrame& frame, qt::QtUiDispatcher& ui,
                               const PlatformServices& services, platform::Profile& profile,
                               const ConsoleBindingPlaces& places)
    : parts_(std::make_unique<Parts>(form, frame, ui, services, profile, places)) {}

// Defined here because unique_ptr needs the full Parts type to delete it, and the header only
// declares that type.
ConsoleBinding::~ConsoleBinding() = default;

CSparkwheelView& ConsoleBinding::view() {
  return *parts_->view;
}

// The handlers capture the console's bare address, so the frame must not run them once this
// binding is gone.
void ConsoleBinding::bindCommands(MainFrame& frame) {
  CSparkwheelView* v = parts_->view.get();
  std::vector<int> commands = {ids::kSoundRight, ids::kSoundLeft,  ids::kSoundInputVolume,
                               ids::kKyrolink,   ids::kKeyLineRts, ids::kKeyLineDtr,
                               ids::kHelpReadme, ids::kHelpManual, ids::kSoundReceiveAids};
  // The port ids are walked as two ranges, each of which must be consecutive; nothing here relies
  // on kCom9 following kCom8.
  for (int id = ids::kCom1; id <= ids::kCom8; ++id) commands.push_back(id);
  for (int id = ids::kCom9; id <= ids::kCom15; ++id) commands.push_back(id);
  for (int id : commands) {
    // The second callback answers the frame's state query: the command is always enabled, and its
    // check mark is asked of the console at that moment, not stored.
    frame.setHandler(id, CommandHandler{[v, id] { v->onCommand(id); },
                                        [v, id] {
                                          return CommandState{true, v->commandChecked(id)};
                                        }});
  }
  // The option dialog, modal over the main window.
  parts_->optionDialog = std::make_unique<QtOptionDialogRunner>(&frame);
  // The console gets a plain pointer; the runner stays owned by Parts.
  v->setOptionDialogRunner(parts_->optionDialog.get());
  frame.setHandler(ids::kOption, CommandHandler{[v] { v->onCommand(ids::kOption); }, {}});
}

}  // namespace sparkwheel::app

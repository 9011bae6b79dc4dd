/*
 * Builds the main window around a scrolled form and routes its commands by integer id. Menu items,
 * accelerators and toolbar buttons that share an id are registered side by side in one multimap,
 * and triggering one of them goes to runCommand, which looks up the handler at that moment. State
 * flows back by polling: updateCommandStates asks the handlers and sets the actions to match,
 * before a menu opens and on a timer. Handlers can therefore be installed or replaced after the
 * window is built. Closing and dropped files leave through two optional callbacks.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>

#include "app/form_widget.h"
#include "app/keyboard_locks.h"
#include "console/console_form.h"
#include "console/ids.h"

namespace sparkwheel::app {

namespace {

// The frame's own accelerators that have no menu item.
constexpr int kNextPane = 57680;
constexpr int kPreviousPane = 57681;

// The length is passed explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The control whose text the edit commands act on: a line edit, a text pane, or the edit
// field of an editable combo box.
QWidget* focusedText() {
  QWidget* w = QApplication::focusWidget();
  // A combo box that is not editable has no line edit, so this gives null and the edit commands
  // are disabled for it.
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w)) return w;
  return nullptr;
}

}  // namespace

MainFrame::MainFrame(FormWidget* form) : form_(form) {
  setObjectName(qs(kWindowClass));
  setWindowTitle(qs(kUntitled) + " - " + qs(kTitle));
  // Sizing border and a minimise box, but no maximise box: the form has one size.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint) &
                 ~Qt::WindowMaximizeButtonHint);
  // The form keeps its size; a window smaller than the form scrolls it, as a form view does.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // With resizing off, the scroll area leaves the form's size alone, which is why the form is
  // given its size hint explicitly below.
  scroll_->setWidgetResizable(false);
  scroll_->setWidget(form_);
  // A click on the form's plain areas (the displays, the labels) must leave the keyboard
  // focus where it is, as static controls do: the scroll area would otherwise take it from
  // the transmit pane, and the operator's typing would go nowhere.
  scroll_->setFocusPolicy(Qt::NoFocus);
  form_->resize(form_->sizeHint());
  setCentralWidget(scroll_);
  setAcceptDrops(true);
  // A multimap keeps equal keys in the order they were added, so building the menus first puts a
  // menu's action ahead of the accelerator and toolbar actions with the same id.
  buildMenus();
  buildAccelerators();
  buildToolBar();
  buildStatusBar();
  form_->onContextMenu = [this](const QPoint& global) { showEditMenu(global); };
  for (int id : {ids::kEditCut, ids::kEditCopy, ids::kEditPaste, ids::kEditUndo}) {
    // The control is looked up when the command runs, not here, so one handler per id serves
    // whichever text control has the focus. With none focused, editState reports disabled and
    // runCommand stops before editFocused.
    setHandler(id, {[this, id] { editFocused(id); }, [this, id] { return editState(id); }});
  }
  // The toolbar and the indicators follow the program's state while it idles.
  idle_.setInterval(250);
  QObject::connect(&idle_, &QTimer::timeout, this, [this] {
    updateCommandStates();
    updateIndicators();
  });
  idle_.start();
  // The first timer tick is 250 ms away; this call greys the commands without a handler before the
  // window is shown.
  updateCommandStates();
}

MainFrame::~MainFrame() = default;

// Ties an action to its id. The lambda keeps only the number, so a handler set or replaced later
// is the one that runs. The result of runCommand is dropped here: a trigger with no handler does
// nothing.
void MainFrame::registerAction(int id, QAction* action) {
  action->setData(id);
  actions_.emplace(id, action);
  QObject::connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
}

// Returns the new action so that the caller can chain a shortcut or a tick onto it.
QAction* MainFrame::addCommand(QMenu* menu, int id, const char* text) {
  QAction* a = menu->addAction(QString::fromUtf8(text));
  registerAction(id, a);
  return a;
}

void MainFrame::buildMenus() {
  fileMenu_ = menuBar()->addMenu("&File");
  // The text after the tab is only drawn in the menu; setShortcut is what makes the key work. Open
  // and Save are left out of the table in buildAccelerators, because Qt treats one key on two
  // actions of a window as ambiguous and triggers neither.
  addCommand(fileMenu_, ids::kFileOpen, "&Open...\tCtrl+O")->setShortcut(QKeySequence("Ctrl+O"));
  addCommand(fileMenu_, ids::kFileSave, "&Save\tCtrl+S")->setShortcut(QKeySequence("Ctrl+S"));
  addCommand(fileMenu_, ids::kFileSaveAs, "Save &As...");
  fileMenu_->addSeparator();
  // The placeholder is not registered under an id, so updateCommandStates never touches it and it
  // stays grey. setRecentFiles only shows or hides it.
  recentPlaceholder_ = fileMenu_->addAction("Recent File");
  recentPlaceholder_->setEnabled(false);
  for (int i = 0; i < 4; ++i) {
    QAction* a = new QAction(fileMenu_);
    a->setVisible(false);
    fileMenu_->insertAction(nullptr, a);
    // Slot i of recentActions_ carries the id kFirstRecentFile + i; setRecentFiles relies on that
    // order when it labels the slots.
    registerAction(ids::kFirstRecentFile + i, a);
    recentActions_.push_back(a);
  }
  fileMenu_->addSeparator();
  addCommand(fileMenu_, ids::kAppExit, "E&xit");
  // Exit goes through close(), so it meets the same onCloseRequest question in closeEvent as the
  // close box does.
  setHandler(ids::kAppExit, {[this] { close(); }, {}});

  QMenu* sound = menuBar()->addMenu("&Sound");
  addCommand(sound, ids::kSoundRight, "&Right side(R)")->setCheckable(true);
  addCommand(sound, ids::kSoundLeft, "&LeftSide(L)")->setCheckable(true);
  addCommand(sound, ids::kSoundInputVolume, "&Input Vol.(I)");
  addCommand(sound, ids::kSoundReceiveAids, "Receive &aids")->setCheckable(true);

  QMenu* initial = menuBar()->addMenu("&Initial Setting");
  QMenu* comm = initial->addMenu("Comm(&C)");
  for (int n = 1; n <= 15; ++n) {
    // The port ids lie in two runs: COM8 is kCom1 + 7, COM9 starts the second run at kCom9 + 0,
    // and COM15 is kCom9 + 6.
    const int id = n <= 8 ? ids::kCom1 + n - 1 : ids::kCom9 + n - 9;
    addCommand(comm, id, ("COM" + std::to_string(n)).c_str())->setCheckable(true);
  }
  addCommand(comm, ids::kKyrolink, "KYROLINK")->setCheckable(true);
  QMenu* keyCtrl = initial->addMenu("Key Ctrl(&K)");
  addCommand(keyCtrl, ids::kKeyLineRts, "RTS")->setCheckable(true);
  addCommand(keyCtrl, ids::kKeyLineDtr, "DTR")->setCheckable(true);
  addCommand(initial, ids::kOption, "Option(&P)");

  QMenu* help = menuBar()->addMenu("&Help");
  addCommand(help, ids::kAppAbout, "&About Sparkwheel...");
  addCommand(help, ids::kHelpReadme, "&Readme(R)");
  addCommand(help, ids::kHelpManual, "&Instruction Manual(H)");

  // findChildren searches recursively, so the Comm and Key Ctrl submenus are connected too. The
  // loop has to come after the menus are created, or later ones would open with stale ticks.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
    QObject::connect(menu, &QMenu::aboutToShow, this, [this] { updateCommandStates(); });
  }

  // This popup belongs to the frame, not to the menu bar, so the loop above does not reach it and
  // it gets its own connection below. Its items show key names but set no shortcuts; those keys
  // belong to buildAccelerators.
  editMenu_ = new QMenu("Edit", this);
  editMenu_->setObjectName("Edit");
  addCommand(editMenu_, ids::kEditCut, "Cu&t\tCtrl+X");
  addCommand(editMenu_, ids::kEditCopy, "&Copy\tCtrl+C");
  addCommand(editMenu_, ids::kEditPaste, "&Paste\tCtrl+V");
  QObject::connect(editMenu_, &QMenu::aboutToShow, this, [this] { updateCommandStates(); });
}

// Creates actions that have keys but no visible item. An entry may hold one or two keys, with null
// filling the unused place.
void MainFrame::buildAccelerators() {
  const struct {
    int id;
    const char* keys[2];
  } table[] = {
      {ids::kFileNew, {"Ctrl+N", nullptr}},       {ids::kEditUndo, {"Ctrl+Z", "Alt+Backspace"}},
      {ids::kEditCut, {"Ctrl+X", "Shift+Del"}},   {ids::kEditCopy, {"Ctrl+C", "Ctrl+Ins"}},
      {ids::kEditPaste, {"Ctrl+V", "Shift+Ins"}}, {kNextPane, {"F6", nullptr}},
      {kPreviousPane, {"Shift+F6", nullptr}},
  };
  for (const auto& entry : table) {
    auto* a = new QAction(this);
    QList<QKeySequence> keys;
    for (const char* k : entry.keys) {
      if (k) keys.push_back(QKeySequence(k));
    }
    a->setShortcuts(keys);
    // A shortcut works only while its action is attached to a widget; adding it to the frame makes
    // the key work throughout the window.
    addAction(a);
    registerAction(entry.id, a);
  }
}

void MainFrame::buildToolBar() {
  toolBar_ = addToolBar("Standard");
  toolBar_->setObjectName("Standard");
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->setMovable(true);
  // Freedesktop theme names, and the style's own pictures where a theme lacks them. A
  // desktop without a theme of its own (a bare X server) looks in Adwaita, which Debian
  // desktops carry.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
      // The existing search paths are kept and only new folders are appended, so a data folder
      // such as /usr/share adds /usr/share/icons once.
      if (!searchPaths.contains(folder + "/icons")) searchPaths << folder + "/icons";
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName("Adwaita");
  }
  // An id of 0 marks a separator, and SP_CustomBase marks a button for which the style offers no
  // substitute picture.
  const struct {
    int id;
    const char* text;
    const char* icon;
    QStyle::StandardPixmap fallback;
  } buttons[] = {
      {ids::kFileNew, "New", "document-new", QStyle::SP_FileIcon},
      {ids::kFileOpen, "Open", "document-open", QStyle::SP_DialogOpenButton},
      {ids::kFileSave, "Save", "document-save", QStyle::SP_DialogSaveButton},
      {0, nullptr, nullptr, QStyle::SP_CustomBase},
      {ids::kEditCut, "Cut", "edit-cut", QStyle::SP_CustomBase},
      {ids::kEditCopy, "Copy", "edit-copy", QStyle::SP_CustomBase},
      {ids::kEditPaste, "Paste", "edit-paste", QStyle::SP_CustomBase},
      {0, nullptr, nullptr, QStyle::SP_CustomBase},
      {ids::kFilePrint, "Print", "document-print", QStyle::SP_CustomBase},
      {ids::kAppAbout, "About", "help-about", QStyle::SP_MessageBoxInformation},
  };
  for (const auto& b : buttons) {
    // Separators are handled first because their text and icon names are null and must not reach
    // the lookups below.
    if (b.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QIcon icon = QIcon::fromTheme(b.icon);
    // Some themes carry an icon only in its symbolic form, so that name is tried before the
    // style's own picture. If the last step finds nothing either, the icon stays null and the
    // action still has its text.
    if (icon.isNull()) icon = QIcon::fromTheme(QString(b.icon) + "-symbolic");
    if (icon.isNull() && b.fallback != QStyle::SP_CustomBase)
      icon = style()->standardIcon(b.fallback);
    QAction* a = toolBar_->addAction(icon, b.text);
    a->setToolTip(b.text);
    registerAction(b.id, a);
  }
}

void MainFrame::buildStatusBar() {
  statusMessage_ = new QLabel(qs(kIdleStatusText));
  statusBar()->addWidget(statusMessage_, 1);
  // The order of these names must match the order of the flags in updateIndicators, which pairs
  // them by index.
  for (const char* name : {"CAP", "NUM", "SCRL"}) {
    auto* pane = new QLabel(name);
    pane->setObjectName(name);
    pane->setAlignment(Qt::AlignCenter);
    // The three panes share a minimum width taken from the longest name, so they line up evenly.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance("SCRL") + 8);
    statusBar()->addPermanentWidget(pane);
    indicators_.push_back(pane);
  }
  updateIndicators();
}

void MainFrame::updateIndicators() {
  // An indicator shows its name while its lock is on, and stays blank otherwise; where the
  // display cannot tell (no X server), the names stay greyed.
  const std::optional<KeyboardLocks> locks = keyboardLocks();
  // With no lock information the optional is empty and the three flags are false. The loop runs
  // over indicators_, so a fourth pane would need a fourth flag here, or the read would go past
  // the array.
  const bool on[3] = {locks && locks->caps, locks && locks->num, locks && locks->scroll};
  for (std::size_t i = 0; i < indicators_.size(); ++i) {
    indicators_[i]->setEnabled(on[i]);
  }
}

void MainFrame::setStatusText(const std::string& text) {
  statusMessage_->setText(qs(text));
}

// Only stores the handler. The actions pick up its state at the next refresh, not at once.
void MainFrame::setHandler(int id, CommandHandler handler) {
  handlers_[id] = std::move(handler);
}

bool MainFrame::runCommand(int id) {
  const auto it = handlers_.find(id);
  if (it == handlers_.end() || !it->second.run) return false;
  // The state is asked again here because an action's greying can be up to one timer period old,
  // and because callers may run a command without going through an action. True from this method
  // means the handler was called, not that its work succeeded.
  if (it->second.state && !it->second.state().enabled) return false;
  // A copy: the handler may replace itself (a recent file that opens changes the list).
  const std::function<void()> run = it->second.run;
  run();
  return true;
}

QAction* MainFrame::action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

std::vector<QAction*> MainFrame::actions(int id) const {
  std::vector<QAction*> found;
  // The actions come out in the order they were registered: menu, then accelerator, then toolbar.
  // An unknown id gives an empty vector.
  for (auto [it, end] = actions_.equal_range(id); it != end; ++it) found.push_back(it->second);
  return found;
}

void MainFrame::updateCommandStates() {
  for (const auto& [id, a] : actions_) {
    const auto it = handlers_.find(id);
    // The default state is disabled and unticked, so an id without a runnable handler is greyed. A
    // handler without a state function counts as enabled and unticked.
    CommandState state;
    if (it != handlers_.end() && it->second.run) {
      state = it->second.state ? it->second.state() : CommandState{true, false};
    }
    a->setEnabled(state.enabled);
    // Qt flips a checkable action's tick by itself when it is clicked; this puts back the tick the
    // handler reports. setChecked does not emit triggered, so no command runs from here.
    if (a->isCheckable()) a->setChecked(state.checked);
  }
}

void MainFrame::fitToForm() {
  // Pending layout changes are applied first, otherwise the sizes subtracted below could be out of
  // date.
  if (layout()) layout()->activate();
  // The menu bar, toolbar and status bar around the form, and the form itself.
  const QSize around = size() - scroll_->size();
  const QSize fit = around + form_->sizeHint();
  resize(std::min(width(), fit.width()), std::min(height(), fit.height()));
}

void MainFrame::setRecentFiles(const std::vector<std::string>& files) {
  for (std::size_t i = 0; i < recentActions_.size(); ++i) {
    QAction* a = recentActions_[i];
    // Files beyond the available slots are ignored and spare slots are hidden: two files show
    // items 1 and 2 and hide the other two.
    if (i < files.size()) {
      const QString path = QString::fromStdString(files[i]);
      // The path is filled in last, so a percent sign followed by a digit in a file name is not
      // taken for a place marker.
      a->setText(QString("&%1 %2").arg(i + 1).arg(path));
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
  recentPlaceholder_->setVisible(files.empty());
}

void MainFrame::showEditMenu(const QPoint& global) {
  updateCommandStates();
  // popup returns at once; the chosen command arrives later through its action.
  editMenu_->popup(global);
}

// Works out one edit command's state from the focused control. In a read-only pane with a
// selection, Copy is enabled while Cut, Paste and Undo are not. With no text control focused, they
// are all disabled.
CommandState MainFrame::editState(int id) const {
  QWidget* w = focusedText();
  bool readOnly = true, selected = false, undo = false;
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    readOnly = line->isReadOnly();
    selected = line->hasSelectedText();
    undo = line->isUndoAvailable();
  } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
    readOnly = text->isReadOnly();
    selected = text->textCursor().hasSelection();
    undo = text->document()->isUndoAvailable();
  } else {
    return {};
  }
  switch (id) {
    case ids::kEditCopy:
      return {selected, false};
    case ids::kEditCut:
      return {selected && !readOnly, false};
    case ids::kEditPaste:
      // Paste depends only on whether the control can be written to; the clipboard is not
      // consulted.
      return {!readOnly, false};
    case ids::kEditUndo:
      return {undo && !readOnly, false};
    default:
      return {};
  }
}

bool MainFrame::editFocused(int id) {
  QWidget* w = focusedText();
  auto* line = qobject_cast<QLineEdit*>(w);
  auto* text = qobject_cast<QTextEdit*>(w);
  // The focus can have moved since the state was last asked, so the control is checked again. True
  // means the request was passed on, even if nothing was selected.
  if (!line && !text) return false;
  switch (id) {
    case ids::kEditCut:
      line ? line->cut() : text->cut();
      break;
    case ids::kEditCopy:
      line ? line->copy() : text->copy();
      break;
    case ids::kEditPaste:
      line ? line->paste() : text->paste();
      break;
    case ids::kEditUndo:
      line ? line->undo() : text->undo();
      break;
    default:
      return false;
  }
  return true;
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // The question comes before the timer is stopped, so a window that stays open keeps refreshing.
  // Without a callback the window simply closes.
  if (onCloseRequest && !onCloseRequest()) {
    event->ignore();
    return;
  }
  idle_.stop();
  event->accept();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      // One local file among the URLs is enough to accept the drag. Otherwise the event is left
      // unaccepted and Qt delivers no drop.
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
}

void MainFrame::dropEvent(QDropEvent* event) {
  // One document at a time: the first local file of the drop is opened.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      // A drag from another program leaves that program active, so this window asks for activation
      // before the file is handed on.
      activateWindow();
      if (onFileDropped) onFileDropped(url.toLocalFile().toStdString());
      return;
    }
  }
}

}  // namespace sparkwheel::app

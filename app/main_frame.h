// The main window: the console form as its only view, the menu bar with every command id,
// the accelerators, the "Standard" toolbar, the status bar and the "Edit" popup. It carries
// no radio logic: a command is handed to whoever handles it (the document commands, the
// console), and the window asks them which commands are enabled and ticked.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sparkwheel::app {

class FormWidget;

struct CommandState {
  bool enabled = false;  // a command nobody handles is shown disabled
  bool checked = false;
};

// A command's handler and its state; the frame asks `state` each time it shows the command.
struct CommandHandler {
  std::function<void()> run;
  std::function<CommandState()> state;  // empty: always enabled, never ticked
};

class MainFrame final : public QMainWindow {
 public:
  // The window's class on the window bus, the same in every run, so other programs (and a
  // second start of this one) find the running program by it.
  static constexpr std::string_view kWindowClass = "hWndSparkwheel";
  static constexpr std::string_view kTitle = "Sparkwheel";
  static constexpr std::string_view kUntitled = "Untitled";

  // The form becomes the central widget (the frame owns it).
  explicit MainFrame(FormWidget* form);
  ~MainFrame() override;

  FormWidget& form() const { return *form_; }

  // Commands by id. A handler set later replaces an earlier one for the same id.
  void setHandler(int id, CommandHandler handler);
  bool hasHandler(int id) const { return handlers_.count(id) != 0; }
  // Runs a command as the menu, an accelerator or the toolbar would; false when it is
  // disabled or nobody handles it.
  bool runCommand(int id);
  // The action of a command id (the menu's, or the accelerator's when it has no menu item);
  // null when the frame has none.
  QAction* action(int id) const;
  // Every action carrying that id (menu, accelerator, toolbar).
  std::vector<QAction*> actions(int id) const;
  // Brings every action's enabled state and tick up to date, as the frame does before a
  // menu opens and a few times a second for the toolbar.
  void updateCommandStates();

  QMenu& editMenu() { return *editMenu_; }
  QToolBar& toolBar() { return *toolBar_; }
  QLabel& statusMessage() { return *statusMessage_; }
  QLabel& indicator(int index) { return *indicators_[static_cast<std::size_t>(index)]; }
  void setStatusText(const std::string& text);

  // Shrinks the window to fit the form (with the menu, toolbar and status bar), never
  // enlarging it.
  void fitToForm();

  // The recent files, most recent first, as File menu items 57616...
  void setRecentFiles(const std::vector<std::string>& files);

  // The window is to close (its close box, File > Exit, the window manager). Return false to
  // stay open (the operator cancelled the save prompt).
  std::function<bool()> onCloseRequest;
  // Files dropped on the window (local paths).
  std::function<void(const std::string& path)> onFileDropped;

  // The shared "Edit" popup (Cut, Copy, Paste) at a screen point; the three act on the
  // control that has the keyboard focus.
  void showEditMenu(const QPoint& global);
  // Cut, copy, paste and undo on the focused text control.
  bool editFocused(int id);
  CommandState editState(int id) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* addCommand(QMenu* menu, int id, const char* text);
  void registerAction(int id, QAction* action);
  void buildMenus();
  void buildAccelerators();
  void buildToolBar();
  void buildStatusBar();
  void updateIndicators();

  FormWidget* form_;
  QScrollArea* scroll_ = nullptr;
  std::map<int, CommandHandler> handlers_;
  std::multimap<int, QAction*> actions_;
  QMenu* fileMenu_ = nullptr;
  QAction* recentPlaceholder_ = nullptr;
  std::vector<QAction*> recentActions_;
  QMenu* editMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* statusMessage_ = nullptr;
  std::vector<QLabel*> indicators_;
  QTimer idle_;
};

}  // namespace sparkwheel::app

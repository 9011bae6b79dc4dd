#include "app/application.h"

#include <QApplication>
#include <QScreen>

#include "app/about_box.h"
#include "app/console_binding.h"
#include "app/form_widget.h"
#include "app/help_documents.h"
#include "app/instance_handover.h"
#include "app/main_frame.h"
#include "app/qt_document_dialogs.h"
#include "console/ids.h"
#include "console/sparkwheel_view.h"
#include "console/window_placement.h"
#include "platform/qt/qt_profile.h"
#include "platform/qt/qt_ui_dispatcher.h"
#include "platform/qt/qt_window_bus_adapter.h"

namespace sparkwheel::app {

namespace {

constexpr std::string_view kLookKey = "ApplicationLook";

double screenScale(bool horizontal) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1.0;
  return (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) / 96.0;
}

}  // namespace

// The main window's presence on the window bus, and the bus in the Qt loop.
struct Application::BusParts {
  BusParts(platform::WindowMessages& bus, std::function<void(const std::string&)> onFile)
      : window(bus, std::string(MainFrame::kTitle), std::move(onFile)), adapter(bus) {}
  MainWindowOnBus window;
  platform::qt::QtWindowBusAdapter adapter;
};

Application::Application(const PlatformServices& services, const ApplicationOptions& options)
    : services_(services), options_(options) {
  ui_ = std::make_unique<platform::qt::QtUiDispatcher>();
  profile_ = std::make_unique<platform::qt::QtProfile>(options_.profilePath);
  // The frame's look is read when the frame is made and written back; the toolkit draws in
  // the desktop's own style, so the value is kept for the profile's sake only.
  look_ = profile_->readInt("", kLookKey, kDefaultLook);
  profile_->writeInt("", kLookKey, look_);

  const double sx = options_.scaleX > 0 ? options_.scaleX : screenScale(true);
  const double sy = options_.scaleY > 0 ? options_.scaleY : screenScale(false);
  frame_ = std::make_unique<MainFrame>(new FormWidget(sx, sy));
  frame_->setWindowIcon(programIcon());
  placeFrame();

  console_ = std::make_unique<ConsoleBinding>(
      frame_->form(), *frame_, *ui_, services_, *profile_,
      ConsoleBindingPlaces{helpDocumentPath(HelpDocument::Readme, options_.programDirectory),
                           helpDocumentPath(HelpDocument::Manual, options_.programDirectory),
                           options_.qsoCopyFolder});

  DocumentDialogs* dialogs = options_.dialogs;
  if (!dialogs) {
    ownDialogs_ = std::make_unique<QtDocumentDialogs>(frame_.get());
    dialogs = ownDialogs_.get();
  }
  recent_ = std::make_unique<ProfileRecentFiles>(*profile_);
  documents_ = std::make_unique<DocumentCommands>(console_->view().document(), *dialogs, *recent_);
  documents_->onDocumentReady = [this] { console_->view().OnInitialUpdate(); };
  documents_->onCaption = [this](const std::string& caption) {
    frame_->setWindowTitle(QString::fromStdString(caption));
  };
  documents_->onRecentFiles = [this](const std::vector<std::string>& files) {
    frame_->setRecentFiles(files);
  };
  frame_->setRecentFiles(documents_->recentFiles());
  frame_->onCloseRequest = [this] { return closeRequested(); };
  frame_->onFileDropped = [this](const std::string& path) { documents_->openPath(path); };
  bindCommands();

  bus_ = std::make_unique<BusParts>(services_.bus, [this](const std::string& path) {
    // A file handed over by a second start: opened as File > Open, and the window to the
    // front.
    if (!running_) return;
    frame_->showNormal();
    frame_->raise();
    frame_->activateWindow();
    documents_->openPath(path);
  });
  // The window on the bus carries the main window's caption, as the desktop's would.
  QObject::connect(frame_.get(), &QWidget::windowTitleChanged, frame_.get(),
                   [this](const QString& title) {
                     if (bus_) bus_->window.setTitle(title.toStdString());
                   });
  bus_->window.setTitle(frame_->windowTitle().toStdString());
}

Application::~Application() {
  // A window that was never closed (a test, an ended event loop) still shuts the console
  // down in order before the widgets go.
  if (console_) console_->view().OnDestroy();
  bus_.reset();
  documents_.reset();
  console_.reset();
  frame_.reset();
}

MainFrame& Application::frame() {
  return *frame_;
}
FormWidget& Application::form() {
  return frame_->form();
}
CSparkwheelView& Application::view() {
  return console_->view();
}

void Application::placeFrame() {
  const WindowPlacement placement = readWindowPlacement(*profile_);
  frame_->move(placement.x, placement.y);
  frame_->resize(placement.width, placement.height);
}

void Application::bindCommands() {
  MainFrame& f = *frame_;
  f.setHandler(ids::kFileNew, {[this] { documents_->newDocument(); }, {}});
  f.setHandler(ids::kFileOpen, {[this] { documents_->open(); }, {}});
  f.setHandler(ids::kFileSave, {[this] { documents_->save(); }, {}});
  f.setHandler(ids::kFileSaveAs, {[this] { documents_->saveAs(); }, {}});
  for (int i = 0; i < DocumentCommands::kRecentLimit; ++i) {
    f.setHandler(ids::kFirstRecentFile + i, {[this, i] { documents_->openRecent(i); }, {}});
  }
  f.setHandler(ids::kAppAbout, {[this] {
                                  AboutBox box(frame_.get());
                                  box.exec();
                                },
                                {}});
  console_->bindCommands(f);
}

bool Application::start(const std::string& settingsFile) {
  frame_->show();
  running_ = true;
  const bool ok =
      settingsFile.empty() ? documents_->newDocument() : documents_->openPath(settingsFile);
  if (!ok) {
    frame_->close();
    return false;
  }
  return true;
}

bool Application::closeRequested() {
  if (!running_) return true;
  if (!documents_->saveModified()) return false;
  console_->view().OnDestroy();
  running_ = false;
  // The main window is gone: a second start from now on finds no program to hand its file
  // to, rather than one that would never open it.
  bus_.reset();
  return true;
}

}  // namespace sparkwheel::app

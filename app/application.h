// The program: the main frame with the console form, the console bound to its widgets, the
// settings document's commands, the profile, the Help documents and the hand-over of files
// between starts. main() builds the platform and runs it; the tests build it on memory
// backends and drive it as the operator would.
#pragma once

#include <memory>
#include <string>

#include "app/document_commands.h"
#include "platform/ansi_encoder.h"
#include "platform/audio_capture.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/dynamic_library.h"
#include "platform/file_store.h"
#include "platform/periodic_timer.h"
#include "platform/serial_port.h"
#include "platform/shell.h"
#include "platform/window_messages.h"

namespace sparkwheel {
class CSparkwheelView;
}

namespace sparkwheel::platform::qt {
class QtProfile;
class QtUiDispatcher;
}  // namespace sparkwheel::platform::qt

namespace sparkwheel::app {

class FormWidget;
class MainFrame;
class ConsoleBinding;

// The platform the program runs on; it outlives the application.
struct PlatformServices {
  platform::PeriodicTimer& keyingTimer;
  const platform::Clock& clock;
  platform::AudioCapture& audio;
  platform::SerialPortOpener& serialPorts;
  platform::DynamicLibraryLoader& libraries;
  platform::Shell& shell;
  platform::WindowMessages& bus;
  platform::FileStore& files;
  const platform::NarrowCodePage& codePage;
  const platform::AnsiEncoder& encoder;
  platform::Clipboard& clipboard;
};

struct ApplicationOptions {
  std::string profilePath;       // the profile's INI file
  std::string programDirectory;  // where the Help documents are looked for
  std::string qsoCopyFolder;     // the QSO copy's folder when no settings file has one
  // The screen's logical dots per inch / 96; 0 takes the primary screen's.
  double scaleX = 0, scaleY = 0;
  // The document commands' questions; null shows the desktop's dialogs.
  DocumentDialogs* dialogs = nullptr;
};

class Application {
 public:
  // The frame's look the profile keeps ("ApplicationLook" in the application's section).
  static constexpr int kDefaultLook = 210;

  Application(const PlatformServices& services, const ApplicationOptions& options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Program start: the frame placed from the profile and shown, then File > New, or the
  // settings file opened (which the console applies at its first initial update). False
  // when that file could not be opened: the program ends.
  bool start(const std::string& settingsFile = {});

  MainFrame& frame();
  FormWidget& form();
  CSparkwheelView& view();
  DocumentCommands& documents() { return *documents_; }
  platform::qt::QtProfile& profile() { return *profile_; }
  platform::qt::QtUiDispatcher& ui() { return *ui_; }
  // The look stored in the profile, as the frame read it.
  int applicationLook() const { return look_; }
  // False once the window has closed and the console shut down.
  bool running() const { return running_; }

 private:
  bool closeRequested();
  void placeFrame();
  void bindCommands();

  const PlatformServices services_;
  const ApplicationOptions options_;
  std::unique_ptr<platform::qt::QtUiDispatcher> ui_;
  std::unique_ptr<platform::qt::QtProfile> profile_;
  std::unique_ptr<MainFrame> frame_;
  std::unique_ptr<ConsoleBinding> console_;
  std::unique_ptr<DocumentDialogs> ownDialogs_;
  std::unique_ptr<RecentFileStore> recent_;
  std::unique_ptr<DocumentCommands> documents_;
  struct BusParts;
  std::unique_ptr<BusParts> bus_;
  int look_ = kDefaultLook;
  bool running_ = false;
};

}  // namespace sparkwheel::app

// sparkwheel: the station console. Usage: sparkwheel [--replay RECORDING] [SETTINGS.spwl]
//
// A settings file given while Sparkwheel already runs is handed to the running program
// (which opens it and comes to the front), and this start ends.
#include <QApplication>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "app/fonts.h"
#include "app/instance_handover.h"
#include "app/sound_devices.h"
#include "platform/portaudio/portaudio_capture.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/port_map.h"
#include "platform/posix/posix_dynamic_library.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/system_clock.h"
#include "platform/posix/window_bus.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/sndfile/sndfile_capture.h"

namespace {

using namespace sparkwheel;

constexpr const char* kUsage =
    "usage: sparkwheel [--replay RECORDING] [SETTINGS.spwl]\n"
    "  --replay RECORDING  play a recording (WAV, FLAC, Ogg) as the first sound device,\n"
    "                      \"Replay: RECORDING\", in real time\n"
    "  SETTINGS.spwl       the settings file to open\n";

// Paths from the command line, held as UTF-8; an empty string means the argument was absent, and
// main tests for that.
struct Arguments {
  std::string settingsFile;
  std::string replayFile;
};

// False (with a message on standard error) for arguments the program does not know.
bool parseArguments(const QStringList& args, Arguments& out, bool& helpOnly) {
  // Cleared first so the caller can tell the two true results apart: go on, or end with status 0.
  // The loop skips index 0, the program's own name.
  helpOnly = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--help" || a == "-h") {
      helpOnly = true;
      return true;
    }
    if (a == "--version") {
      std::fputs("Sparkwheel, Version 16.0.0\n", stdout);
      helpOnly = true;
      return true;
    }
    if (a == "--replay") {
      if (i + 1 >= args.size()) {
        std::fputs("sparkwheel: --replay needs a recording\n", stderr);
        return false;
      }
      // ++i consumes the value whatever it looks like: with --replay a.wav b.spwl, i goes from 1
      // to 2 here and the loop resumes at 3 with the settings file. A repeated --replay replaces
      // the earlier one, while a second settings file is refused.
      out.replayFile = args[++i].toStdString();
      continue;
    }
    if (a.startsWith("--")) {
      std::fprintf(stderr, "sparkwheel: unknown option %s\n%s", a.toLocal8Bit().constData(),
                   kUsage);
      return false;
    }
    if (!out.settingsFile.empty()) {
      std::fputs("sparkwheel: one settings file at a time\n", stderr);
      return false;
    }
    out.settingsFile = a.toStdString();
  }
  return true;
}

// The folder of the user's configuration: the one that holds ports.conf.
std::string configFolder() {
  // An empty default path leaves no folder to derive, so Qt's location is used; that one is built
  // from the application name, which must be set before this is called.
  const std::string ports = platform::posix::PortMap::defaultPath();
  if (!ports.empty()) return std::filesystem::path(ports).parent_path().string();
  return (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).toStdString();
}

}  // namespace

// What can end this start early comes first: arguments, display, recording, hand-over. Only then
// are the devices and other services built and the event loop entered. The exit status is 2 for
// bad arguments or a bad recording, 1 for no display or a failed start, 0 after help or a
// hand-over.
int main(int argc, char** argv) {
  // The arguments are read before Qt starts, so --help and a bad option work in a terminal
  // without a display.
  QStringList args;
  for (int i = 0; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]));
  Arguments arguments;
  bool helpOnly = false;
  if (!parseArguments(args, arguments, helpOnly)) return 2;
  if (helpOnly) {
    if (arguments.settingsFile.empty() && arguments.replayFile.empty()) std::fputs(kUsage, stdout);
    return 0;
  }
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  // One of the three is enough, and a variable set to an empty string counts as unset.
  // QApplication would abort the process without a usable platform, so the check has to precede
  // it; QT_QPA_PLATFORM admits a run with no display, such as offscreen.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
    std::fputs(
        "sparkwheel: no display to open the console on (DISPLAY and WAYLAND_DISPLAY are "
        "not set); in a terminal, sparkwheel-decode and sparkwheel-key do its work\n",
        stderr);
    return 1;
  }

  app::installFontSubstitutes();
  QApplication qapp(argc, argv);
  QApplication::setApplicationName("Sparkwheel");
  QApplication::setDesktopFileName("sparkwheel");
  // Checked ahead of the hand-over, so a missing recording stops this start even if a running
  // program could have taken the settings file.
  if (!arguments.replayFile.empty() && !std::filesystem::is_regular_file(arguments.replayFile)) {
    std::fprintf(stderr, "sparkwheel: cannot read the recording %s\n",
                 arguments.replayFile.c_str());
    return 2;
  }

  platform::posix::WindowBus bus;
  // NoneRunning and Failed both fall through to a full start, which is given the file below. This
  // comes before the sound and serial objects, so a start that only hands over creates none.
  if (!arguments.settingsFile.empty() &&
      app::handOverFile(bus, arguments.settingsFile) == app::HandOverResult::HandedOver) {
    return 0;
  }

  platform::posix::PosixPeriodicTimer keyingTimer;
  platform::posix::SystemClock clock;
  std::unique_ptr<platform::AudioCapture> replay;
  if (!arguments.replayFile.empty()) {
    replay = std::make_unique<platform::sndfile::SndfileCapture>(
        arguments.replayFile, platform::sndfile::Pacing::RealTime);
  }
  app::SoundDevices audio(std::make_unique<platform::portaudio::PortAudioCapture>(),
                          std::move(replay), app::SoundDevices::replayEntry(arguments.replayFile));
  platform::posix::PosixSerialPortOpener serialPorts;
  // kyrolink: where an installed program keeps it (<prefix>/lib/sparkwheel), else beside
  // the program, as in the build tree.
  const std::string programDirectory = platform::posix::PosixDynamicLibraryLoader::executableDir();
  std::string libraryDirectory = programDirectory;
  // For /usr/bin this tests /usr/bin/../lib/sparkwheel and yields /usr/lib/sparkwheel. An empty
  // program folder is excluded because the path would turn relative and be looked up from the
  // working folder.
  if (const auto installed = std::filesystem::path(programDirectory) / ".." / "lib" / "sparkwheel";
      !programDirectory.empty() && std::filesystem::is_directory(installed)) {
    libraryDirectory = installed.lexically_normal().string();
  }
  platform::posix::PosixDynamicLibraryLoader libraries(libraryDirectory);
  platform::posix::PosixShell shell;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  platform::qt::QtClipboard clipboard;

  const std::string config = configFolder();
  app::ApplicationOptions options;
  options.profilePath = (std::filesystem::path(config) / "sparkwheel.conf").string();
  options.programDirectory = programDirectory;
  options.qsoCopyFolder = config;

  // Declared after the services it is given, so it is destroyed before them when main returns.
  app::Application application(
      app::PlatformServices{keyingTimer, clock, audio, serialPorts, libraries, shell, bus, files,
                            codePage, encoder, clipboard},
      options);
  if (!application.start(arguments.settingsFile)) return 1;
  return QApplication::exec();
}

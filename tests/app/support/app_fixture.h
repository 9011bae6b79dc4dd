// The program on memory backends, for tests that drive it as the operator would: a profile,
// a window bus and settings files in a folder of the test's own, the operator's answers to
// the file dialogs and the save prompt given in advance, a shell that only records.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/document_commands.h"
#include "platform/memory/memory_clipboard.h"
#include "platform/memory/memory_dynamic_library.h"
#include "platform/memory/memory_serial_port.h"
#include "platform/posix/iconv_ansi_encoder.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "platform/posix/posix_periodic_timer.h"
#include "platform/posix/system_clock.h"
#include "platform/posix/window_bus.h"

namespace sparkwheel::testing {

// A folder removed with the test.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  std::filesystem::path path;
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// The operator's answers, taken in order; a question nobody answered is a test failure.
class ScriptedDialogs final : public app::DocumentDialogs {
 public:
  std::optional<std::string> chooseOpen(const std::string& folder) override;
  std::optional<std::string> chooseSave(const std::string& suggested) override;
  app::SaveAnswer askSave(const std::string& documentName) override;
  void report(const std::string& text) override;

  std::deque<std::optional<std::string>> openAnswers, saveAnswers;
  std::deque<app::SaveAnswer> saveQuestions;
  std::vector<std::string> asked;      // the documents the save prompt named
  std::vector<std::string> reports;    // what the operator was told
  std::vector<std::string> suggested;  // what Save As offered
};

class RecordingShell final : public platform::Shell {
 public:
  bool openDocument(const std::string& path) override {
    documents.push_back(path);
    return true;
  }
  bool startProgram(const std::string& program, const std::vector<std::string>&) override {
    programs.push_back(program);
    return true;
  }
  std::vector<std::string> documents, programs;
};

// Answers every modal message box the program shows (OK, or the first button), keeping its
// text, so a test reads what the operator was told instead of waiting on a box.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher();
  ~MessageBoxWatcher();
  std::vector<std::string> texts() const { return texts_; }

 private:
  std::unique_ptr<QObject> timer_;
  std::vector<std::string> texts_;
};

// Every backend the program needs, and the program. `audio` is the sound device list.
class AppHarness {
 public:
  // folder: holds the profile and the bus; scale: the form's screen scale.
  AppHarness(const TempFolder& folder, platform::AudioCapture& audio, double scale = 1.0);
  ~AppHarness();

  app::Application& app() { return *app_; }
  // Closes the window as the operator would; false when it stayed open.
  bool close();

  platform::posix::SystemClock clock;
  platform::posix::PosixPeriodicTimer keyingTimer{false};
  platform::memory::MemorySerialPorts serialPorts{clock};
  platform::memory::MemoryLibraryLoader libraries;
  RecordingShell shell;
  std::unique_ptr<platform::posix::WindowBus> bus;
  platform::posix::PosixFileStore files;
  platform::posix::IconvCodePage codePage;
  platform::posix::IconvAnsiEncoder encoder;
  platform::memory::MemoryClipboard clipboard;
  ScriptedDialogs dialogs;
  MessageBoxWatcher messages;
  std::string profilePath;

 private:
  std::unique_ptr<app::Application> app_;
};

// A settings file with these slots set (slot number, text); the others empty.
void writeSettingsFile(const std::string& path,
                       const std::vector<std::pair<int, std::string>>& slots);

// Runs the UI thread's events until done() holds; false when the generous bound passed.
template <typename Predicate>
bool processEventsUntil(Predicate done,
                        std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace sparkwheel::testing

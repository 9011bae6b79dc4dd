#include "app/support/app_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <random>

#include "app/fonts.h"
#include "app/main_frame.h"
#include "settings/settings_document.h"

#if defined(__SANITIZE_THREAD__)
// Qt's libraries are not built for ThreadSanitizer: it sees the memory their own worker
// threads (image conversion while the windows paint) allocate and move, but not the locks
// and atomics that order them, and reports races between two of Qt's threads. The
// allocator and memory calls Qt makes are left out; every access of our own code is still
// checked, Qt's objects included. GLib, under Qt's event loop, is left out for the same
// reason (its allocator was seen reported between two of the loop's threads).
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n";
}
#endif

namespace sparkwheel::testing {

namespace {

// The tests' QApplication, offscreen, with the program's font substitutes in place first.
class AppTestApplication final : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app::installFontSubstitutes();
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "sparkwheel-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

const bool kRegistered = (::testing::AddGlobalTestEnvironment(new AppTestApplication), true);

}  // namespace

TempFolder::TempFolder() {
  std::random_device random;
  for (;;) {
    path = std::filesystem::temp_directory_path() /
           ("sparkwheel-app-" + std::to_string(random()) + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) break;
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::optional<std::string> ScriptedDialogs::chooseOpen(const std::string&) {
  if (openAnswers.empty()) {
    ADD_FAILURE() << "an open dialog nobody answered";
    return std::nullopt;
  }
  auto answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::chooseSave(const std::string& offered) {
  suggested.push_back(offered);
  if (saveAnswers.empty()) {
    ADD_FAILURE() << "a save dialog nobody answered";
    return std::nullopt;
  }
  auto answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

app::SaveAnswer ScriptedDialogs::askSave(const std::string& documentName) {
  asked.push_back(documentName);
  if (saveQuestions.empty()) {
    ADD_FAILURE() << "a save prompt nobody answered, for " << documentName;
    return app::SaveAnswer::Cancel;
  }
  const app::SaveAnswer answer = saveQuestions.front();
  saveQuestions.pop_front();
  return answer;
}

MessageBoxWatcher::MessageBoxWatcher() {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    texts_.push_back(box->text().toStdString());
    QAbstractButton* button = box->button(QMessageBox::Ok);
    if (!button && !box->buttons().isEmpty()) button = box->buttons().front();
    if (button) button->click();
  });
  timer->start();
  timer_.reset(timer);
}

MessageBoxWatcher::~MessageBoxWatcher() = default;

void ScriptedDialogs::report(const std::string& text) {
  reports.push_back(text);
}

AppHarness::AppHarness(const TempFolder& folder, platform::AudioCapture& audio, double scale)
    : bus(std::make_unique<platform::posix::WindowBus>(folder.file("bus"))),
      profilePath(folder.file("config/sparkwheel.conf")) {
  app::ApplicationOptions options;
  options.profilePath = profilePath;
  options.programDirectory = folder.path.string();
  options.qsoCopyFolder = folder.path.string();
  options.scaleX = options.scaleY = scale;
  options.dialogs = &dialogs;
  app_ = std::make_unique<app::Application>(
      app::PlatformServices{keyingTimer, clock, audio, serialPorts, libraries, shell, *bus, files,
                            codePage, encoder, clipboard},
      options);
}

AppHarness::~AppHarness() {
  app_.reset();
}

bool AppHarness::close() {
  app_->frame().close();
  return !app_->running();
}

void writeSettingsFile(const std::string& path,
                       const std::vector<std::pair<int, std::string>>& slots) {
  platform::posix::IconvCodePage codePage;
  CSparkwheelDoc document(codePage);
  document.OnNewDocument();
  for (const auto& [slot, text] : slots) document.StoreSetting(slot, std::string_view(text));
  const SaveResult saved = document.save(path);
  ASSERT_TRUE(saved.ok) << saved.message;
}

}  // namespace sparkwheel::testing

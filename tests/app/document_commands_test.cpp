// The settings document's File commands: what is read and written, what the operator is
// asked and told, the caption and the four recent files.
#include "app/document_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/support/app_fixture.h"
#include "platform/posix/iconv_code_page.h"
#include "platform/posix/posix_file_store.h"
#include "settings/settings_slots.h"

namespace sparkwheel::app {
namespace {

using sparkwheel::testing::ScriptedDialogs;
using sparkwheel::testing::TempFolder;
using sparkwheel::testing::writeSettingsFile;

class MemoryRecent final : public RecentFileStore {
 public:
  std::vector<std::string> recentFiles() const override { return files; }
  void setRecentFiles(const std::vector<std::string>& f) override { files = f; }
  std::vector<std::string> files;
};

class Documents : public ::testing::Test {
 protected:
  Documents() {
    commands.onDocumentReady = [this] { ++ready; };
    commands.onCaption = [this](const std::string& c) { caption = c; };
  }
  std::string fixture(const std::string& name, const std::string& call) {
    const std::string path = folder.file(name);
    writeSettingsFile(path, {{slot::MyCall, call}});
    return path;
  }
  std::string call() const { return document.slotText(slot::MyCall); }

  TempFolder folder;
  platform::posix::IconvCodePage codePage;
  platform::posix::PosixFileStore files;
  CSparkwheelDoc document{codePage, files};
  ScriptedDialogs dialogs;
  MemoryRecent recent;
  DocumentCommands commands{document, dialogs, recent};
  int ready = 0;
  std::string caption;
};

TEST_F(Documents, OpenReadsTheFileAndTheConsoleAppliesIt) {
  const std::string path = fixture("one.spwl", "JA1ZZZ");
  dialogs.openAnswers = {path};
  EXPECT_TRUE(commands.open());
  EXPECT_EQ(call(), "JA1ZZZ");
  EXPECT_EQ(document.pathName(), path);
  EXPECT_FALSE(document.isModified());
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(caption, "one.spwl - Sparkwheel");
  EXPECT_EQ(recent.files, std::vector<std::string>{path});
  // Cancelled: nothing changes.
  dialogs.openAnswers = {std::nullopt};
  EXPECT_FALSE(commands.open());
  EXPECT_EQ(ready, 1);
}

// A file named relative to the working folder is kept by its full name: the console finds
// the settings file's folder from it, and the folder may change before it is saved.
TEST_F(Documents, ARelativeNameIsKeptByItsFullName) {
  const std::string path = fixture("relative.spwl", "JA1REL");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  const bool opened = commands.openPath("relative.spwl");
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(opened);
  EXPECT_EQ(document.pathName(), path);
  EXPECT_EQ(recent.files, std::vector<std::string>{path});
}

TEST_F(Documents, FilesThatCannotBeReadAreReportedAsTheirKindRequires) {
  const std::string good = fixture("good.spwl", "JA1OLD");
  ASSERT_TRUE(commands.openPath(good));
  // Not there: told, the document unchanged, not applied, not remembered.
  EXPECT_FALSE(commands.openPath(folder.file("missing.spwl")));
  EXPECT_EQ(dialogs.reports.size(), 1u);
  EXPECT_EQ(call(), "JA1OLD");
  EXPECT_EQ(document.pathName(), good);
  // Cut short: told, and the document starts over untitled and empty, not applied.
  const std::string shortFile = folder.file("short.spwl");
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(shortFile, std::ios::binary) << bytes.substr(0, 200);
  }
  EXPECT_FALSE(commands.openPath(shortFile));
  EXPECT_EQ(dialogs.reports.size(), 2u);
  EXPECT_EQ(call(), "");
  EXPECT_EQ(document.pathName(), "");
  EXPECT_EQ(caption, "Untitled - Sparkwheel");
  // Not a settings file: the message, then opened empty under that name and applied.
  const std::string other = folder.file("notes.spwl");
  std::ofstream(other) << "\x05hello";  // one whole string, not the begin marker
  EXPECT_TRUE(commands.openPath(other));
  ASSERT_EQ(dialogs.reports.size(), 3u);
  EXPECT_EQ(dialogs.reports.back(), std::string(kMarkerRejectedMessage));
  EXPECT_EQ(document.pathName(), other);
  EXPECT_EQ(ready, 2);
  EXPECT_EQ(recent.files, (std::vector<std::string>{other, good}));
}

TEST_F(Documents, SaveWritesTheFileSaveAsAsksForANameWithTheExtension) {
  ASSERT_TRUE(commands.newDocument());
  document.setSettingsApplied(true);
  document.StoreSetting(slot::MyCall, std::string_view("JA1NEW"));
  ASSERT_TRUE(document.isModified());
  // Untitled: Save is Save As; a name without an extension gets ".spwl".
  dialogs.saveAnswers = {folder.file("station")};
  EXPECT_TRUE(commands.save());
  EXPECT_EQ(dialogs.suggested, std::vector<std::string>{"Sparkwheel.spwl"});
  const std::string saved = folder.file("station.spwl");
  EXPECT_EQ(document.pathName(), saved);
  EXPECT_FALSE(document.isModified());
  EXPECT_EQ(caption, "station.spwl - Sparkwheel");
  EXPECT_EQ(recent.files, std::vector<std::string>{saved});
  // Titled: Save writes in place without asking.
  document.StoreSetting(slot::MyCall, std::string_view("JA1TWO"));
  EXPECT_TRUE(commands.save());
  EXPECT_TRUE(dialogs.saveAnswers.empty());
  CSparkwheelDoc check(codePage);
  ASSERT_TRUE(check.load(saved).opened());
  EXPECT_EQ(check.slotText(slot::MyCall), "JA1TWO");
  // A folder that is not there: told, and the document stays modified.
  document.StoreSetting(slot::MyCall, std::string_view("JA1BAD"));
  dialogs.saveAnswers = {folder.file("nowhere/x.spwl")};
  EXPECT_FALSE(commands.saveAs());
  EXPECT_EQ(dialogs.reports.size(), 1u);
  EXPECT_TRUE(document.isModified());
  EXPECT_EQ(document.pathName(), saved);
}

TEST_F(Documents, TheSavePromptGuardsAModifiedDocument) {
  const std::string a = fixture("a.spwl", "JA1AAA");
  const std::string b = fixture("b.spwl", "JA1BBB");
  ASSERT_TRUE(commands.openPath(a));
  document.setSettingsApplied(true);
  document.StoreSetting(slot::MyCall, std::string_view("JA1MOD"));
  // Cancel: nothing is replaced.
  dialogs.saveQuestions = {SaveAnswer::Cancel};
  EXPECT_FALSE(commands.openPath(b));
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"a.spwl"});
  EXPECT_EQ(call(), "JA1MOD");
  // No: the change is dropped.
  dialogs.saveQuestions = {SaveAnswer::No};
  EXPECT_TRUE(commands.openPath(b));
  EXPECT_EQ(call(), "JA1BBB");
  CSparkwheelDoc check(codePage);
  ASSERT_TRUE(check.load(a).opened());
  EXPECT_EQ(check.slotText(slot::MyCall), "JA1AAA");
  // Yes: saved first, then New empties the document.
  document.StoreSetting(slot::MyCall, std::string_view("JA1YES"));
  dialogs.saveQuestions = {SaveAnswer::Yes};
  EXPECT_TRUE(commands.newDocument());
  EXPECT_EQ(call(), "");
  EXPECT_EQ(document.pathName(), "");
  ASSERT_TRUE(check.load(b).opened());
  EXPECT_EQ(check.slotText(slot::MyCall), "JA1YES");
  // Nothing modified: no question.
  EXPECT_TRUE(commands.saveModified());
  EXPECT_EQ(dialogs.asked.size(), 3u);
}

TEST_F(Documents, FourRecentFilesMostRecentFirst) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(fixture("f" + std::to_string(i) + ".spwl", "JA1F" + std::to_string(i)));
    ASSERT_TRUE(commands.openPath(paths.back()));
  }
  EXPECT_EQ(recent.files, (std::vector<std::string>{paths[5], paths[4], paths[3], paths[2]}));
  // Opening one moves it up; a recent file opens as File > Open does.
  EXPECT_TRUE(commands.openRecent(2));
  EXPECT_EQ(call(), "JA1F3");
  EXPECT_EQ(recent.files, (std::vector<std::string>{paths[3], paths[5], paths[4], paths[2]}));
  // A recent file that is gone is told and leaves the list.
  std::filesystem::remove(paths[4]);
  EXPECT_FALSE(commands.openRecent(2));
  EXPECT_EQ(recent.files, (std::vector<std::string>{paths[3], paths[5], paths[2]}));
  EXPECT_FALSE(commands.openRecent(7));
}

}  // namespace
}  // namespace sparkwheel::app
